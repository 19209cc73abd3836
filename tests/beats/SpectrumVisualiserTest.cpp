// The spectrum visualiser on a known tone: a sine on the centre of band k of the output's
// 1024-band spectrum, played through the engine's mixer, raises bar k to (A/2 × 300 + 5) ÷ 50
// while bars far from it stay at the silent 0.1; moving the tone moves the tall bar. The layouts
// (row and ring), the colours taken once from the gradient or followed from a colour reactor,
// and the drawn bars are read back.

#include <cmath>
#include <filesystem>
#include <numbers>

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "beats/logoVisual.h"
#include "effects/EffectTestSupport.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/media/AudioClip.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSettings.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/Image.h"

namespace {

const std::filesystem::path visualiserFile =
    std::filesystem::path(GLIMMORA_TEST_FIXTURES) / "templates/visualiser.prefab.json";
constexpr float amplitude = 0.8f;

// A sine of `amplitude` on the centre of band `band`, `seconds` long.
std::shared_ptr<eng::AudioClip> toneOnBand(int band, double seconds) {
    const int rate = eng::AudioSettings::outputSampleRate();
    const double hz = band * static_cast<double>(rate) / (2.0 * logoVisual::SAMPLE_SIZE);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return eng::AudioClip::fromSamples("tone", std::move(s), 2, rate);
}

constexpr float silentHeight = 5.0f / 50;
constexpr float toneHeight = (amplitude / 2 * 300 + 5) / 50;

struct Visualiser : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::AudioMixer> mixer;
    eng::GameObject* root = nullptr;

    void SetUp() override {
        registerAppComponents();
        eng::EngineOptions o;
        o.paced = false;
        o.frameRate = 30;
        engine = std::make_unique<eng::Engine>(o);
        mixer = std::make_unique<eng::AudioMixer>(*engine);
        root = eng::SceneFile::load(engine->scene(), visualiserFile).at(0);
        engine->runFrame();
    }
    void TearDown() override {
        engine->scene().destroy(root);
        engine->runFrame();
        mixer.reset();
    }
    logoVisual& visual(const std::string& path) { return *root->find(path)->getComponent<logoVisual>(); }
    void play(int band) {
        auto* music = root->find("Music")->getComponent<eng::AudioSource>();
        music->setClip(toneOnBand(band, 3));
        music->play();
        for (int f = 0; f < 10; ++f) engine->runFrame();
    }
    static float heightOf(const logoVisual& v, int i) { return v.barAt(i)->transform.localScale.y; }
};

TEST_F(Visualiser, BarsFollowAKnownTone) {
    const logoVisual& row = visual("Row");
    const logoVisual& ring = visual("Ring");
    ASSERT_EQ(row.barCount(), 32);
    ASSERT_EQ(ring.barCount(), 256);
    for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(heightOf(row, i), silentHeight) << "silence, bar " << i;

    struct Case {
        int band;
        std::vector<int> quiet;  // bars outside the window's main lobe around the tone
    };
    const Case cases[] = {{10, {0, 4, 16, 24, 31}}, {20, {0, 10, 14, 26, 31}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("tone on band " + std::to_string(c.band));
        play(c.band);
        EXPECT_NEAR(heightOf(row, c.band), toneHeight, 0.05);
        EXPECT_NEAR(heightOf(ring, c.band), toneHeight, 0.05) << "the ring shows the same band";
        EXPECT_FLOAT_EQ(row.barAt(c.band)->transform.localScale.x, 0.2f);
        for (int q : c.quiet) EXPECT_NEAR(heightOf(row, q), silentHeight, 0.02) << "bar " << q;
    }
}

TEST_F(Visualiser, RowAndRingLayouts) {
    const logoVisual& row = visual("Row");
    for (int i : {0, 1, 31}) {
        const eng::GameObject* b = row.barAt(i);
        EXPECT_EQ(b->parent(), root->find("Row"));
        EXPECT_TRUE(b->activeInHierarchy()) << "copies of a hidden template are shown";
        EXPECT_FLOAT_EQ(b->transform.localPosition.x, 20.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(b->transform.localPosition.y, 10.0f);
        EXPECT_FLOAT_EQ(b->transform.localRotation, 0.0f);
    }
    const logoVisual& ring = visual("Ring");
    ASSERT_EQ(ring.visualList.size(), 256u);
    struct Spot {
        int bar;
        float x, y, rotation;  // rotation: the bar's up axis points outward
    };
    for (const Spot& s : {Spot{0, 200, 0, -90}, Spot{64, 0, 200, 0}, Spot{128, -200, 0, 90}}) {
        const eng::GameObject* b = ring.barAt(s.bar);
        EXPECT_NEAR(b->transform.localPosition.x, s.x, 1e-3) << "bar " << s.bar;
        EXPECT_NEAR(b->transform.localPosition.y, s.y, 1e-3) << "bar " << s.bar;
        EXPECT_NEAR(b->transform.localRotation, s.rotation, 1e-3) << "bar " << s.bar;
    }
}

TEST_F(Visualiser, ColoursFromTheGradientOnceOrFromTheReactor) {
    const logoVisual& row = visual("Row");
    const logoVisual& follower = visual("Follower");
    auto colourOf = [](const eng::GameObject* b) { return b->getComponent<eng::Image>()->color; };
    auto capOf = [](const eng::GameObject* b) { return b->child(0)->getComponent<eng::Image>()->color; };
    // Row: red to blue over 32 gradient positions.
    const eng::Color mid{0.5f, 0, 0.5f, 1};
    EXPECT_EQ(colourOf(row.barAt(0)), (eng::Color{1, 0, 0, 1}));
    EXPECT_EQ(colourOf(row.barAt(16)), mid);
    EXPECT_EQ(capOf(row.barAt(16)), mid);

    // The reactor's image turns green and, with green as its rest, stays so.
    root->find("Flash")->getComponent<AudioSyncColor>()->restColor = {0, 1, 0, 1};
    root->find("Flash")->getComponent<eng::Image>()->color = {0, 1, 0, 1};
    engine->runFrame();
    EXPECT_EQ(colourOf(row.barAt(16)), mid) << "a gradient row keeps its colours though it names a reactor";
    for (int i = 0; i < follower.barCount(); ++i) {
        EXPECT_EQ(colourOf(follower.barAt(i)), (eng::Color{0, 1, 0, 1})) << "bar " << i;
        EXPECT_EQ(capOf(follower.barAt(i)), (eng::Color{0, 1, 0, 1})) << "cap " << i;
    }
}

TEST(VisualiserBars, GradientBarCount) {
    struct Case {
        int quantity, used;
    };
    for (const Case& c : {Case{100, 100}, Case{20, 32}, Case{300, 256}, Case{101, 104}, Case{102, 104}})
        EXPECT_EQ(logoVisual::adjustedBarQuantity(c.quantity), c.used) << c.quantity;
}

// The row as drawn: each bar is 4 px wide (20 × 0.2) and 20 px × its height scale tall, centred
// 10 px above the row's origin; under the tone bar 10 stands 50 px tall, the others 2 px.
TEST(VisualiserBars, DrawnRowShowsTheTone) {
    registerAppComponents();
    fxtest::RenderedScene r;
    auto mixer = std::make_unique<eng::AudioMixer>(*r.engine);
    r.load(uitest::canvasWith(
        "[" + fxtest::placed("Music", 0, 0, R"({"type": "AudioSource", "playOnAwake": false})") + "," +
        R"({"name": "Bar", "active": false, "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
            "anchorMax": [0.5, 0.5], "sizeDelta": [20, 20]}, {"type": "Image", "color": [1, 1, 0, 1]}]},)" +
        fxtest::placed(
            "Row", 100, 200,
            R"({"type": "logoVisual", "amnVisual": 32, "isLine": true, "transPosY": 10, "gradient": [1, 1, 0, 1],
                          "bar": {"ref": "../Bar"}, "barParent": {"ref": "."}})") +
        "]"));
    r.frames(2);
    auto* music = r.object("Canvas/Music").getComponent<eng::AudioSource>();
    music->setClip(toneOnBand(10, 3));
    music->play();
    r.frames(10);
    const uitest::Frame f = r.frame();
    const uitest::Rgba yellow{255, 255, 0, 255}, black{0, 0, 0, 255};
    fxtest::expectColor(f.at(300, 230), yellow, "bar 10, 20 px above its centre");
    fxtest::expectColor(f.at(300, 190), yellow, "bar 10, 20 px below its centre");
    fxtest::expectColor(f.at(300, 240), black, "above bar 10");
    fxtest::expectColor(f.at(303, 210), black, "beside bar 10");
    fxtest::expectColor(f.at(500, 210), yellow, "bar 20 at its centre");
    fxtest::expectColor(f.at(500, 215), black, "bar 20 is 2 px tall");
    r.scene().destroy(&r.object("Canvas"));
    r.frames(1);
    mixer.reset();
}

}  // namespace
