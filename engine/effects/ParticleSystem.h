#pragma once
// A particle system drawn in the UI: quads that are emitted from a shape, fly, change colour and
// size over their lifetime and die, simulated on the engine clock in its update and drawn in
// hierarchy order as one batch (one texture per system, optionally a grid of animation tiles).
//
// Space and units: particles live in the object's own space (they move with it), in canvas
// units; a shape emits around the object's origin; +y is up. Gravity pulls at 981 units/s²
// towards -y times gravityModifier.
//
// Determinism: every random draw comes from the system's own generator, seeded with
// main.randomSeed when the system starts playing from stopped, so the same seed and the same
// frame times give the same particles on every run.
//
// States: playing (emitting and simulating), paused (frozen: nothing moves, nothing is emitted,
// the particles stay drawn), stopped (no emission; the live particles fly on until they die).
// A system that does not loop stops emitting after main.duration and counts as playing until
// its last particle has died.
//
// Scene-file form: the modules are objects of their fields, for example
//   {"type": "ParticleSystem", "main": {"startLifetime": [1, 2], "startColor": [[1, 0, 0, 1], [1, 1, 0, 1]],
//    "randomSeed": 7}, "emission": {"rateOverTime": 20, "bursts": [{"time": 0.5, "count": 30}]},
//    "shape": {"shape": "Circle", "radius": 40}, "colorOverLifetime": {"enabled": true, "color": [...]},
//    "texture": "fx/spark.png"}

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/effects/ColorGradient.h"
#include "engine/effects/FieldGroup.h"
#include "engine/effects/ValueCurve.h"
#include "engine/effects/ValueRange.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiFieldCodecs.h"

namespace eng {

struct Color32 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    static Color32 from(Color c);
    Color toColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    friend bool operator==(Color32, Color32) = default;
};

// One live particle as getParticles hands it out and setParticles takes it back.
struct Particle {
    Vec2 position;        // object's own space
    Vec2 velocity;        // units per second (velocity over lifetime adds to it)
    float rotation = 0;   // degrees, counter-clockwise
    float startSize = 0;  // edge of its square (size over lifetime scales it)
    Color32 startColor;   // colour over lifetime tints it
    float remainingLifetime = 0;
    float startLifetime = 0;
    std::uint32_t randomSeed = 0;  // the particle's own (tile choice and the like)
    // 0 at birth, 1 at death.
    float normalizedAge() const {
        return startLifetime > 0 ? std::clamp(1 - remainingLifetime / startLifetime, 0.0f, 1.0f) : 1;
    }
};

struct ParticleMain {
    float duration = 5;  // seconds of one emission cycle
    bool looping = true;
    FloatRange startLifetime{5};
    FloatRange startSpeed{100};
    FloatRange startSize{20};
    FloatRange startRotation{0};  // degrees
    ColorRange startColor{Color{}};
    float gravityModifier = 0;
    float simulationSpeed = 1;
    int maxParticles = 1000;
    std::uint32_t randomSeed = 0;
    bool playOnAwake = true;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("duration", s.duration);
        f("looping", s.looping);
        f("startLifetime", s.startLifetime);
        f("startSpeed", s.startSpeed);
        f("startSize", s.startSize);
        f("startRotation", s.startRotation);
        f("startColor", s.startColor);
        f("gravityModifier", s.gravityModifier);
        f("simulationSpeed", s.simulationSpeed);
        f("maxParticles", s.maxParticles);
        f("randomSeed", s.randomSeed);
        f("playOnAwake", s.playOnAwake);
    }
};

// `count` particles at `time` seconds into each cycle, `cycles` times `interval` apart.
struct ParticleBurst {
    float time = 0;
    int count = 30;
    int cycles = 1;
    float interval = 0.01f;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("time", s.time);
        f("count", s.count);
        f("cycles", s.cycles);
        f("interval", s.interval);
    }
};

struct ParticleEmission {
    bool enabled = true;
    float rateOverTime = 10;  // particles per second
    std::vector<ParticleBurst> bursts;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("enabled", s.enabled);
        f("rateOverTime", s.rateOverTime);
        f("bursts", s.bursts);
    }
};

// Where particles start and which way they fly, before `rotation` (degrees) turns the shape:
// - Cone: on the base, a segment of half-width `radius` across x; flying up (+y), tilted out by
//   up to `angle` degrees in proportion to the distance from the middle (any tilt within
//   ±angle when the radius is 0);
// - Circle: in the disc of `radius` (the outer `radiusThickness` of it; 0: on the rim), within
//   the first `arc` degrees counter-clockwise from +x; flying out from the centre;
// - Box: anywhere in the rectangle `boxSize` around the origin; flying up;
// - Edge: on the segment of half-length `radius` across x; flying up.
enum class ParticleShapeType { Cone, Circle, Box, Edge };
inline constexpr const char* ParticleShapeTypeNames[] = {"Cone", "Circle", "Box", "Edge"};
template <>
struct FieldCodec<ParticleShapeType> : NamedEnumCodec<ParticleShapeType, ParticleShapeTypeNames> {};

struct ParticleShape {
    bool enabled = true;
    ParticleShapeType shape = ParticleShapeType::Cone;
    float angle = 25;
    float radius = 10;
    float radiusThickness = 1;
    float arc = 360;
    Vec2 boxSize{10, 10};
    float rotation = 0;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("enabled", s.enabled);
        f("shape", s.shape);
        f("angle", s.angle);
        f("radius", s.radius);
        f("radiusThickness", s.radiusThickness);
        f("arc", s.arc);
        f("boxSize", s.boxSize);
        f("rotation", s.rotation);
    }
};

// A velocity added to each particle's own, by its age (0..1).
struct ParticleVelocityOverLifetime {
    bool enabled = false;
    ValueCurve x{0}, y{0};

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("enabled", s.enabled);
        f("x", s.x);
        f("y", s.y);
    }
};

// Multiplies the start colour, by age.
struct ParticleColorOverLifetime {
    bool enabled = false;
    ColorGradient color;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("enabled", s.enabled);
        f("color", s.color);
    }
};

// Multiplies the start size, by age.
struct ParticleSizeOverLifetime {
    bool enabled = false;
    ValueCurve size{1};

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("enabled", s.enabled);
        f("size", s.size);
    }
};

// The texture as a grid of tilesX × tilesY tiles, numbered left to right from the top row; a
// particle shows tile startFrame + age × cycles × (tile count), wrapping round.
struct ParticleTextureSheet {
    bool enabled = false;
    int tilesX = 1, tilesY = 1;
    float cycles = 1;
    int startFrame = 0;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("enabled", s.enabled);
        f("tilesX", s.tilesX);
        f("tilesY", s.tilesY);
        f("cycles", s.cycles);
        f("startFrame", s.startFrame);
    }
};

class ParticleSystem : public Graphic {
    GLIMMORA_COMPONENT(ParticleSystem)
public:
    ParticleSystem() { raycastTarget = false; }  // particles never catch taps

    ParticleMain main;
    ParticleEmission emission;
    ParticleShape shape;
    ParticleVelocityOverLifetime velocityOverLifetime;
    ParticleColorOverLifetime colorOverLifetime;
    ParticleSizeOverLifetime sizeOverLifetime;
    ParticleTextureSheet textureSheetAnimation;
    std::shared_ptr<Texture2D> texture;  // none: plain squares

    void play();
    void pause();
    void stop();   // no more emission; the live particles fly on
    void clear();  // removes every live particle
    bool isPlaying() const;
    bool isPaused() const { return state_ == State::Paused; }
    bool isEmitting() const { return state_ == State::Playing && !cycleOver_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // Seconds into the current cycle.
    float time() const { return time_; }

    // Copies up to out.size() live particles into out; returns how many.
    int getParticles(std::span<Particle> out) const;
    // Replaces the live particles with these (at most maxParticles; one whose remaining lifetime
    // is not above 0 dies at once).
    void setParticles(std::span<const Particle> in);

    // Advances the system by `seconds` of its own time (before simulationSpeed), as a frame does.
    void simulate(float seconds);

    // A particle's colour and size now (start values through the lifetime modules).
    Color currentColor(const Particle& p) const;
    float currentSize(const Particle& p) const;

    static void reflect(TypeBuilder<ParticleSystem>& t) {
        reflectGraphic(t);
        t.field("main", &ParticleSystem::main)
            .field("emission", &ParticleSystem::emission)
            .field("shape", &ParticleSystem::shape)
            .field("velocityOverLifetime", &ParticleSystem::velocityOverLifetime)
            .field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
            .field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
            .field("textureSheetAnimation", &ParticleSystem::textureSheetAnimation)
            .field("texture", &ParticleSystem::texture)
            .method("play", &ParticleSystem::play)
            .method("pause", &ParticleSystem::pause)
            .method("stop", &ParticleSystem::stop)
            .method("clear", &ParticleSystem::clear);
    }

    void start() override;
    void update() override;
    bool populateMesh(MeshBuilder& mesh) override;

private:
    enum class State { Stopped, Playing, Paused };

    float random01();
    void emitOne(float age);
    void advance(Particle& p, float dt) const;
    void emitOver(float dt);

    State state_ = State::Stopped;
    bool commanded_ = false;  // played, paused or stopped by code before start: playOnAwake yields
    bool cycleOver_ = false;  // a cycle that does not loop has ended
    float time_ = 0;          // seconds into the cycle
    float rateCarry_ = 0;     // the part of a particle owed by rateOverTime
    std::uint64_t rng_ = 0;
    std::vector<Particle> particles_;
};

}  // namespace eng
