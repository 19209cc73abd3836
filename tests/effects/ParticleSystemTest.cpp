// Particle systems in a headless scene at 30 frames per second: counts, colours and positions
// after known frames for a seed (the same on every run), bursts, the particle cap, the shapes,
// colour and size over lifetime at known ages, live particles read and written, play / pause /
// stop / clear, the scene-file forms, and the pixels of a drawn system.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "effects/EffectTestSupport.h"
#include "engine/SceneFile.h"
#include "engine/effects/ParticleSystem.h"
#include "engine/ui/Image.h"

using namespace fxtest;
using eng::Particle;
using eng::ParticleSystem;

namespace {

// A scene holding one particle system "Canvas/Fx" at (360, 640) with these fields.
std::string systemScene(const std::string& fields, const std::string& after = "") {
    return uitest::canvasWith("[" + placed("Fx", 360, 640, R"({"type": "ParticleSystem", )" + fields + "}") + after +
                              "]");
}

std::vector<Particle> live(const ParticleSystem& ps) {
    std::vector<Particle> out(static_cast<std::size_t>(ps.particleCount()));
    out.resize(static_cast<std::size_t>(ps.getParticles(out)));
    return out;
}

// Live particles after `frames` frames of a fresh scene with these fields (one engine at a time).
std::vector<Particle> particlesAfter(const std::string& fields, int frames);

struct Emitter {
    uitest::UiScene s;
    explicit Emitter(const std::string& fields) { s.load(systemScene(fields)); }
    ParticleSystem& ps() { return s.get<ParticleSystem>("Canvas/Fx"); }
    ParticleSystem& after(int frames) {
        s.frames(frames);
        return ps();
    }
};

std::vector<Particle> particlesAfter(const std::string& fields, int frames) {
    Emitter e(fields);
    return live(e.after(frames));
}

const char* Seeded = R"("main": {"randomSeed": 7, "startLifetime": [3, 4], "startSpeed": [50, 150],
    "startColor": [[1, 0, 0, 1], [0, 0, 1, 1]]}, "emission": {"rateOverTime": 20},
    "shape": {"shape": "Circle", "radius": 30})";

}  // namespace

TEST(ParticleSystem, ASeedGivesTheSameParticlesOnEveryRun) {
    // 31 frames are 1.03 s: 20 particles at 20 a second, none old enough to die.
    const auto pa = particlesAfter(Seeded, 31), pb = particlesAfter(Seeded, 31);
    ASSERT_EQ(pa.size(), 20u);
    ASSERT_EQ(pb.size(), 20u);
    for (std::size_t i = 0; i < pa.size(); ++i) {
        EXPECT_EQ(pa[i].position, pb[i].position) << i;
        EXPECT_EQ(pa[i].velocity, pb[i].velocity) << i;
        EXPECT_EQ(pa[i].startColor, pb[i].startColor) << i;
        EXPECT_EQ(pa[i].remainingLifetime, pb[i].remainingLifetime) << i;
        // Drawn between the two start colours: on the line from red to blue.
        EXPECT_EQ(pa[i].startColor.g, 0) << i;
        EXPECT_NEAR(pa[i].startColor.r + pa[i].startColor.b, 255, 1) << i;
    }
    // The colours of this seed, pinned: a change of the generator or of its draws shows here.
    EXPECT_EQ(pa[0].startColor, (eng::Color32{121, 0, 134, 255}));
    EXPECT_EQ(pa[19].startColor, (eng::Color32{171, 0, 84, 255}));
    // The colours spread over the range rather than sitting at one end.
    int reddish = 0;
    for (const Particle& p : pa) reddish += p.startColor.r > 127;
    EXPECT_GT(reddish, 3);
    EXPECT_LT(reddish, 17);

    // Another seed, other particles.
    const auto pc = particlesAfter(std::string(Seeded).replace(std::string(Seeded).find("7"), 1, "8"), 31);
    ASSERT_EQ(pc.size(), 20u);
    EXPECT_NE(pc[0].startColor, pa[0].startColor);
}

TEST(ParticleSystem, BurstsComeAtTheirTimesInEveryCycle) {
    Emitter r(R"("main": {"duration": 2, "startLifetime": 10, "startSpeed": 0}, "emission": {"rateOverTime": 0,
        "bursts": [{"time": 0.51, "count": 30}, {"time": 1.01, "count": 10, "cycles": 2, "interval": 0.1}]})");
    // Frame n covers [(n-1)/30, n/30) seconds of the cycle.
    const struct {
        int frame, count;
    } table[] = {{15, 0},  {16, 30}, {30, 30}, {31, 40}, {33, 40}, {34, 50},
                 {75, 50}, {76, 80}, {90, 80}, {91, 90}, {94, 100}};
    int at = 0;
    for (const auto& row : table) {
        r.s.frames(row.frame - at);
        at = row.frame;
        EXPECT_EQ(r.ps().particleCount(), row.count) << "after frame " << row.frame;
    }
}

TEST(ParticleSystem, MaxParticlesCapsEmissionAndWrittenParticles) {
    EXPECT_EQ(particlesAfter(
                  R"("main": {"maxParticles": 50}, "emission": {"rateOverTime": 0, "bursts": [{"count": 200}]})", 2)
                  .size(),
              50u);
    Emitter steady(R"("main": {"maxParticles": 50, "startLifetime": 10}, "emission": {"rateOverTime": 1000})");
    EXPECT_EQ(steady.after(10).particleCount(), 50);

    // Raising the cap lets emission go on; writing more than the cap keeps the first ones.
    steady.ps().main.maxParticles = 80;
    EXPECT_EQ(steady.after(5).particleCount(), 80);
    std::vector<Particle> many(100, Particle{{}, {}, 0, 10, {}, 5, 5, 0});
    steady.ps().setParticles(many);
    EXPECT_EQ(steady.ps().particleCount(), 80);
}

TEST(ParticleSystem, ShapesPlaceAndAimParticlesAtEmission) {
    // Each shape once standing still (speed 0: where they were born) and once flying (which way).
    struct Case {
        const char* name;
        const char* shape;
        std::function<bool(eng::Vec2)> inside;
        std::function<bool(eng::Vec2 pos, eng::Vec2 dir)> aimed;
    };
    const float tiny = 1e-3f;
    auto deg = [](eng::Vec2 d) { return std::atan2(d.x, d.y) * 180 / 3.14159265f; };  // from +y, clockwise
    const Case cases[] = {
        {"cone", R"({"shape": "Cone", "radius": 40, "angle": 30})",
         [&](eng::Vec2 p) { return std::abs(p.x) <= 40 + tiny && std::abs(p.y) <= tiny; },
         [&](eng::Vec2 p, eng::Vec2 d) {
             // Tilted outwards in proportion to the distance from the middle.
             return std::abs(deg(d) - 30 * p.x / 40) < 0.01f;
         }},
        {"circle ring", R"({"shape": "Circle", "radius": 50, "radiusThickness": 0.2, "arc": 90})",
         [&](eng::Vec2 p) {
             const float r = std::hypot(p.x, p.y);
             return r >= 40 - tiny && r <= 50 + tiny && p.x >= -tiny && p.y >= -tiny;
         },
         [&](eng::Vec2 p, eng::Vec2 d) { return std::abs(p.x * d.y - p.y * d.x) < 1e-3f * std::hypot(p.x, p.y); }},
        {"box", R"({"shape": "Box", "boxSize": [100, 20]})",
         [&](eng::Vec2 p) { return std::abs(p.x) <= 50 + tiny && std::abs(p.y) <= 10 + tiny; },
         [&](eng::Vec2, eng::Vec2 d) { return std::abs(deg(d)) < 0.01f; }},
        {"edge turned a quarter", R"({"shape": "Edge", "radius": 60, "rotation": 90})",
         [&](eng::Vec2 p) { return std::abs(p.x) <= tiny && std::abs(p.y) <= 60 + tiny; },
         [&](eng::Vec2, eng::Vec2 d) { return std::abs(deg(d) + 90) < 0.01f; }},
    };
    for (const Case& c : cases) {
        const std::string emission = R"("emission": {"rateOverTime": 0, "bursts": [{"count": 200}]}, "shape": )";
        const auto born = particlesAfter(R"("main": {"startSpeed": 0}, )" + emission + c.shape, 1);
        ASSERT_EQ(born.size(), 200u) << c.name;
        float spread = 0;
        for (const Particle& p : born) {
            EXPECT_TRUE(c.inside(p.position)) << c.name << " at " << p.position.x << ", " << p.position.y;
            spread = std::max(spread, std::hypot(p.position.x - born[0].position.x, p.position.y - born[0].position.y));
        }
        EXPECT_GT(spread, 10) << c.name << ": not all at one point";
        for (const Particle& p : particlesAfter(R"("main": {"startSpeed": 100}, )" + emission + c.shape, 1)) {
            // Born at the start of the frame, flown for one frame along its velocity.
            const eng::Vec2 origin = p.position - p.velocity * (1 / 30.0f);
            EXPECT_TRUE(c.aimed(origin, p.velocity)) << c.name;
            EXPECT_NEAR(std::hypot(p.velocity.x, p.velocity.y), 100, 1e-3) << c.name;
        }
    }
}

TEST(ParticleSystem, ColourAndSizeOverLifetimeAtKnownAges) {
    // One particle born at the start, living 1.2 s: after n frames its age is n / 36.
    Emitter r(R"("main": {"startLifetime": 1.2, "startSize": 10, "startSpeed": 0, "startColor": [1, 1, 1, 1]},
        "emission": {"rateOverTime": 0, "bursts": [{"count": 1}]},
        "colorOverLifetime": {"enabled": true, "color": [{"time": 0, "color": [1, 0, 0, 1]}, {"time": 1, "color": [0, 0, 1, 0]}]},
        "sizeOverLifetime": {"enabled": true, "size": [[0, 1], [0.5, 3], [1, 0]]})");
    const struct {
        int frame;
        float age, r, b, a, size;
    } table[] = {
        {9, 0.25f, 0.75f, 0.25f, 0.75f, 20}, {18, 0.5f, 0.5f, 0.5f, 0.5f, 30}, {27, 0.75f, 0.25f, 0.75f, 0.25f, 15}};
    int at = 0;
    for (const auto& row : table) {
        r.s.frames(row.frame - at);
        at = row.frame;
        const auto ps = live(r.ps());
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_NEAR(ps[0].normalizedAge(), row.age, 1e-4) << row.frame;
        const eng::Color c = r.ps().currentColor(ps[0]);
        EXPECT_NEAR(c.r, row.r, 1e-3) << row.frame;
        EXPECT_NEAR(c.g, 0, 1e-3) << row.frame;
        EXPECT_NEAR(c.b, row.b, 1e-3) << row.frame;
        EXPECT_NEAR(c.a, row.a, 1e-3) << row.frame;
        EXPECT_NEAR(r.ps().currentSize(ps[0]), row.size, 1e-2) << row.frame;
    }
    r.s.frames(37 - at);  // past its lifetime
    EXPECT_EQ(r.ps().particleCount(), 0);
}

TEST(ParticleSystem, GravityAndVelocityOverLifetimeMoveParticles) {
    Emitter r(R"("main": {"startSpeed": 0, "gravityModifier": 1, "startLifetime": 10},
        "emission": {"rateOverTime": 0, "bursts": [{"count": 1}]},
        "velocityOverLifetime": {"enabled": true, "x": 30, "y": 0}, "shape": {"enabled": false})");
    const auto p = live(r.after(30));  // one second
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].velocity.y, -981, 1e-2);  // its own velocity, pulled down
    EXPECT_NEAR(p[0].position.x, 30, 1e-3);    // the added velocity, not kept in its own
    EXPECT_NEAR(p[0].velocity.x, 0, 1e-6);
    EXPECT_NEAR(p[0].position.y, -981 * 31 / 60.0, 1);  // stepwise: 981 × (1 + 2 + ... + 30) / 900
}

TEST(ParticleSystem, PausePlayStopAndClear) {
    // 40 a second: 13 in the first 10 frames, the 14th in the 11th.
    Emitter r(R"("main": {"startLifetime": 0.5, "randomSeed": 3}, "emission": {"rateOverTime": 40})");
    ParticleSystem& ps = r.after(10);
    EXPECT_TRUE(ps.isPlaying());
    const auto before = live(ps);
    EXPECT_EQ(before.size(), 13u);

    ps.pause();  // frozen: nothing moves, nothing is born or dies
    r.s.frames(30);
    EXPECT_TRUE(ps.isPaused());
    EXPECT_FALSE(ps.isPlaying());
    const auto frozen = live(ps);
    ASSERT_EQ(frozen.size(), before.size());
    for (std::size_t i = 0; i < frozen.size(); ++i) EXPECT_EQ(frozen[i].position, before[i].position);

    ps.play();  // on from where it was
    r.s.frames(1);
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 14);  // one more born; none yet half a second old

    ps.stop();  // no more emission; the live ones die out within their lifetime
    EXPECT_FALSE(ps.isPlaying());
    r.s.frames(5);
    EXPECT_LT(ps.particleCount(), 14);
    EXPECT_GT(ps.particleCount(), 0);
    r.s.frames(15);
    EXPECT_EQ(ps.particleCount(), 0);

    ps.play();  // from stopped: the seed again, the same particles as the first run
    r.s.frames(10);
    const auto again = live(ps);
    ASSERT_EQ(again.size(), before.size());
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].position, before[i].position) << i;

    ps.clear();  // gone at once; emission goes on
    EXPECT_EQ(ps.particleCount(), 0);
    r.s.frames(1);
    EXPECT_EQ(ps.particleCount(), 1);
}

TEST(ParticleSystem, ASystemThatDoesNotLoopPlaysUntilItsLastParticleDies) {
    Emitter r(R"("main": {"duration": 0.5, "looping": false, "startLifetime": 0.3}, "emission": {"rateOverTime": 30})");
    ParticleSystem& ps = r.after(16);  // past the cycle's end
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_FALSE(ps.isEmitting());
    const int left = ps.particleCount();
    EXPECT_GT(left, 0);
    r.s.frames(5);
    EXPECT_LT(ps.particleCount(), left);
    EXPECT_TRUE(ps.isPlaying());
    r.s.frames(5);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());
}

TEST(ParticleSystem, PlayOnAwakeOffWaitsForPlay) {
    Emitter r(R"("main": {"playOnAwake": false}, "emission": {"rateOverTime": 40})");
    EXPECT_EQ(r.after(10).particleCount(), 0);
    r.ps().play();
    EXPECT_EQ(r.after(10).particleCount(), 13);
}

TEST(ParticleSystem, SceneFileFormsReadBackTheSame) {
    const std::string fields = R"("main": {"duration": 3, "looping": false, "startLifetime": [1, 2], "startSpeed": 40,
        "startSize": [5, 9], "startRotation": 45, "startColor": [[1, 0, 0, 1], [1, 1, 0, 0.5]], "gravityModifier": 0.5,
        "simulationSpeed": 2, "maxParticles": 300, "randomSeed": 11, "playOnAwake": true},
        "emission": {"enabled": true, "rateOverTime": 12, "bursts": [{"time": 0.5, "count": 7, "cycles": 3, "interval": 0.25}]},
        "shape": {"enabled": true, "shape": "Box", "angle": 25, "radius": 10, "radiusThickness": 1, "arc": 360,
                  "boxSize": [30, 40], "rotation": 15},
        "velocityOverLifetime": {"enabled": true, "x": [[0, 0], [1, 20]], "y": 5},
        "colorOverLifetime": {"enabled": true, "color": [{"time": 0, "color": [1, 1, 1, 1]}, {"time": 1, "color": [1, 1, 1, 0]}]},
        "sizeOverLifetime": {"enabled": true, "size": [[0, 1], [1, 0]]},
        "textureSheetAnimation": {"enabled": true, "tilesX": 4, "tilesY": 2, "cycles": 2, "startFrame": 1})";
    const auto dir = std::filesystem::temp_directory_path() / ("fx_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "fx.scene.json";
    std::ofstream(file) << systemScene(fields);
    {
        uitest::UiScene s;
        const std::string canonical = eng::SceneFile::canonicalText(file);
        std::ofstream(file) << canonical;
        EXPECT_EQ(eng::SceneFile::canonicalText(file), canonical);  // written as read
        s.load(canonical);
        const ParticleSystem& ps = s.get<ParticleSystem>("Canvas/Fx");
        EXPECT_EQ(ps.main.startLifetime, (eng::FloatRange{1, 2}));
        EXPECT_EQ(ps.main.startColor.max, (eng::Color{1, 1, 0, 0.5f}));
        EXPECT_EQ(ps.main.randomSeed, 11u);
        EXPECT_FALSE(ps.main.looping);
        ASSERT_EQ(ps.emission.bursts.size(), 1u);
        EXPECT_EQ(ps.emission.bursts[0].cycles, 3);
        EXPECT_EQ(ps.shape.shape, eng::ParticleShapeType::Box);
        EXPECT_EQ(ps.shape.boxSize, (eng::Vec2{30, 40}));
        EXPECT_FLOAT_EQ(ps.velocityOverLifetime.x.evaluate(0.5f), 10);
        EXPECT_FLOAT_EQ(ps.velocityOverLifetime.y.evaluate(0.5f), 5);
        EXPECT_FLOAT_EQ(ps.colorOverLifetime.color.evaluate(0.25f).a, 0.75f);
        EXPECT_EQ(ps.textureSheetAnimation.tilesX, 4);
    }
    std::filesystem::remove_all(dir);

    // Faults name the block and the field.
    const struct {
        const char* fields;
        const char* says;
    } faults[] = {{R"("main": {"startSped": 3})", "unknown field 'startSped'"},
                  {R"("shape": {"shape": "Star"})", "shape: unknown value 'Star'"},
                  {R"("emission": {"bursts": [{"count": "many"}]})", "item 0: count: expected a number"},
                  {R"("sizeOverLifetime": {"size": [[1, 0], [0, 1]]})", "time goes back"}};
    for (const auto& f : faults) {
        uitest::UiScene bad;
        try {
            bad.load(systemScene(f.fields));
            ADD_FAILURE() << f.fields << " loaded";
        } catch (const eng::SceneFileError& e) {
            EXPECT_NE(std::string(e.what()).find(f.says), std::string::npos) << e.what();
        }
    }
}

TEST(ParticleSystem, LiveParticlesRecolouredAreDrawnInTheirNewColour) {
    RenderedScene r;
    r.load(systemScene(R"("main": {"startSize": 20, "startSpeed": 0, "startColor": [1, 0, 0, 1], "maxParticles": 10},
        "emission": {"rateOverTime": 0, "bursts": [{"count": 3}]}, "shape": {"shape": "Edge", "radius": 100})"));
    Frame f = r.frame();
    auto& ps = r.get<ParticleSystem>("Canvas/Fx");
    std::vector<Particle> buffer(static_cast<std::size_t>(ps.main.maxParticles));
    const int n = ps.getParticles(buffer);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < n; ++i) {
        const Particle& p = buffer[static_cast<std::size_t>(i)];
        expectColor(f.at(360 + static_cast<int>(std::lround(p.position.x)), 640), {255, 0, 0, 255}, "red at first");
    }
    for (int i = 0; i < n; ++i) buffer[static_cast<std::size_t>(i)].startColor = {0, 255, 0, 255};
    ps.setParticles(std::span(buffer).first(static_cast<std::size_t>(n)));
    f = r.frame();
    EXPECT_EQ(live(ps)[0].startColor, (eng::Color32{0, 255, 0, 255}));
    for (int i = 0; i < n; ++i) {
        const Particle& p = buffer[static_cast<std::size_t>(i)];
        expectColor(f.at(360 + static_cast<int>(std::lround(p.position.x)), 640), {0, 255, 0, 255}, "green after");
    }
}

TEST(ParticleSystem, ParticlesAreDrawnAsOneBatchInHierarchyOrder) {
    // A 2 × 1 sheet: the left tile red, the right one green; a later sibling covers part.
    RenderedScene r;
    r.load(systemScene(
        R"("main": {"playOnAwake": false}, "textureSheetAnimation": {"enabled": true, "tilesX": 2, "tilesY": 1})",
        "," + placed("Cover", 0, 0, R"({"type": "Image", "color": [0, 0, 1]})", 100, 1280)));
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 8; ++i)
        px.insert(px.end(), {std::uint8_t(i < 4 ? 255 : 0), std::uint8_t(i < 4 ? 0 : 255), 0, 255});
    auto& ps = r.get<ParticleSystem>("Canvas/Fx");
    ps.texture = std::make_shared<eng::Texture2D>(8, 1, px, "sheet");
    auto particle = [](float x, float y, float size, float rotation, float age) {
        Particle p;
        p.position = {x, y};
        p.startSize = size;
        p.rotation = rotation;
        p.startLifetime = 1;
        p.remainingLifetime = 1 - age;
        return p;
    };
    const std::vector<Particle> set{particle(-200, 0, 20, 0, 0), particle(0, 0, 40, 45, 0.6f),
                                    particle(-270, 100, 40, 0, 0.2f)};
    ps.setParticles(set);
    const Frame f = r.frame();
    EXPECT_EQ(r.renderer().stats().drawCalls, 2);  // the three particles, then the cover
    const struct {
        int x, y;
        Rgba want;
        const char* where;
    } table[] = {
        {160, 640, {255, 0, 0, 255}, "young particle: first tile"},
        {166, 640, {255, 0, 0, 255}, "near its edge"},
        {172, 640, {0, 0, 0, 255}, "past its edge"},
        {360 + 20, 640, {0, 255, 0, 255}, "turned particle: second tile, along its diagonal"},
        {360 + 17, 640 + 17, {0, 0, 0, 255}, "turned particle: a corner of the square it would be unturned"},
        {90, 740, {0, 0, 255, 255}, "under the later cover"},
        {105, 740, {255, 0, 0, 255}, "beside the cover"},
    };
    for (const auto& row : table) expectColor(f.at(row.x, row.y), row.want, row.where, 40);
}
