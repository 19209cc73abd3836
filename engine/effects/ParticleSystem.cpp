#include "engine/effects/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"

namespace eng {

namespace {

constexpr float Gravity = 981;  // units per second², at gravityModifier 1
constexpr float DegToRad = 3.14159265358979f / 180.0f;
// A cycle shorter than this counts as this long (a zero duration would never end a frame).
constexpr float MinDuration = 1e-3f;
// At most this many cycles are run in one frame; a longer frame drops the rest of its emission.
constexpr int MaxCyclesPerFrame = 64;

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

Vec2 rotated(Vec2 v, float degrees) {
    if (degrees == 0) return v;
    const float r = degrees * DegToRad, c = std::cos(r), s = std::sin(r);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

}  // namespace

Color32 Color32::from(Color c) { return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

void ParticleSystem::play() {
    commanded_ = true;
    if (state_ == State::Paused) {
        state_ = State::Playing;
        return;
    }
    if (state_ == State::Playing) return;
    // From stopped: a fresh cycle from the seed, so a seed always gives the same particles.
    rng_ = 0x9E3779B97F4A7C15ull * (static_cast<std::uint64_t>(main.randomSeed) + 1);
    time_ = 0;
    rateCarry_ = 0;
    cycleOver_ = false;
    state_ = State::Playing;
}

void ParticleSystem::pause() {
    commanded_ = true;
    state_ = State::Paused;
}

void ParticleSystem::stop() {
    commanded_ = true;
    state_ = State::Stopped;
}

void ParticleSystem::clear() { particles_.clear(); }

bool ParticleSystem::isPlaying() const { return state_ == State::Playing; }

int ParticleSystem::getParticles(std::span<Particle> out) const {
    const std::size_t n = std::min(out.size(), particles_.size());
    std::copy_n(particles_.begin(), n, out.begin());
    return static_cast<int>(n);
}

void ParticleSystem::setParticles(std::span<const Particle> in) {
    particles_.clear();
    const std::size_t cap = static_cast<std::size_t>(std::max(0, main.maxParticles));
    for (const Particle& p : in) {
        if (particles_.size() >= cap) break;
        if (p.remainingLifetime > 0) particles_.push_back(p);
    }
}

void ParticleSystem::start() {
    if (main.playOnAwake && !commanded_) play();
}

void ParticleSystem::update() { simulate(static_cast<float>(Time::deltaTime())); }

// splitmix64: small, fast and the same on every platform.
float ParticleSystem::random01() {
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);  // [0, 1)
}

void ParticleSystem::simulate(float seconds) {
    if (state_ == State::Paused) return;
    const float dt = seconds * main.simulationSpeed;
    if (!(dt > 0)) return;
    for (Particle& p : particles_) advance(p, dt);
    std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0; });
    if (state_ == State::Playing && !cycleOver_) emitOver(dt);
    // A cycle that does not loop has played once its last particle is gone.
    if (state_ == State::Playing && cycleOver_ && particles_.empty()) state_ = State::Stopped;
}

void ParticleSystem::advance(Particle& p, float dt) const {
    p.velocity.y -= Gravity * main.gravityModifier * dt;
    Vec2 v = p.velocity;
    if (velocityOverLifetime.enabled) {
        const float age = p.normalizedAge();
        v.x += velocityOverLifetime.x.evaluate(age);
        v.y += velocityOverLifetime.y.evaluate(age);
    }
    p.position = p.position + v * dt;
    p.remainingLifetime -= dt;
}

// Emits what the cycle asks for between time_ and time_ + dt. Each particle is born at its own
// moment inside the frame and has flown for the rest of it, so a steady rate gives an even
// stream rather than a clump per frame.
void ParticleSystem::emitOver(float dt) {
    const float duration = std::max(main.duration, MinDuration);
    float from = time_;
    float frameEnd = time_ + dt;  // in the cycle's time, moved back by each wrap
    for (int cycle = 0; cycle < MaxCyclesPerFrame; ++cycle) {
        const float to = std::min(frameEnd, duration);
        if (emission.enabled) {
            const float rate = std::max(0.0f, emission.rateOverTime);
            if (rate > 0) {
                const float before = rateCarry_;
                rateCarry_ += rate * (to - from);
                const int n = static_cast<int>(std::floor(rateCarry_));
                rateCarry_ -= static_cast<float>(n);
                for (int k = 0; k < n; ++k) {
                    const float born = from + (static_cast<float>(k + 1) - before) / rate;
                    emitOne(frameEnd - born);
                }
            }
            for (const ParticleBurst& b : emission.bursts)
                for (int c = 0; c < std::max(1, b.cycles); ++c) {
                    const float at = b.time + static_cast<float>(c) * std::max(0.0f, b.interval);
                    if (at >= from && at < to)
                        for (int k = 0; k < b.count; ++k) emitOne(frameEnd - at);
                }
        }
        if (frameEnd < duration) {
            time_ = frameEnd;
            return;
        }
        if (!main.looping) {
            time_ = duration;
            cycleOver_ = true;
            return;
        }
        frameEnd -= duration;
        from = 0;
    }
    time_ = std::fmod(frameEnd, duration);
}

void ParticleSystem::emitOne(float age) {
    // Every particle takes the same random draws whatever its shape, so changing one setting
    // does not shuffle the others.
    const float rLife = random01(), rSpeed = random01(), rSize = random01(), rRot = random01(), rColor = random01(),
                rA = random01(), rB = random01();
    const float rSeed = random01();
    if (static_cast<int>(particles_.size()) >= main.maxParticles) return;

    Vec2 pos, dir{0, 1};
    if (shape.enabled) {
        switch (shape.shape) {
        case ParticleShapeType::Cone: {
            const float side = 2 * rA - 1;
            pos = {shape.radius * side, 0};
            const float tilt = shape.angle * (shape.radius > 0 ? side : 2 * rB - 1) * DegToRad;
            dir = {std::sin(tilt), std::cos(tilt)};
            break;
        }
        case ParticleShapeType::Circle: {
            const float a = shape.arc * rA * DegToRad;
            // Even over the ring's area: the radius goes as the square root.
            const float inner = std::clamp(1 - shape.radiusThickness, 0.0f, 1.0f);
            const float r = shape.radius * std::sqrt(inner * inner + (1 - inner * inner) * rB);
            dir = {std::cos(a), std::sin(a)};
            pos = dir * r;
            break;
        }
        case ParticleShapeType::Box: pos = {(rA - 0.5f) * shape.boxSize.x, (rB - 0.5f) * shape.boxSize.y}; break;
        case ParticleShapeType::Edge: pos = {shape.radius * (2 * rA - 1), 0}; break;
        }
        pos = rotated(pos, shape.rotation);
        dir = rotated(dir, shape.rotation);
    }
    Particle p;
    p.position = pos;
    p.velocity = dir * main.startSpeed.at(rSpeed);
    p.startLifetime = p.remainingLifetime = main.startLifetime.at(rLife);
    p.startSize = main.startSize.at(rSize);
    p.rotation = main.startRotation.at(rRot);
    p.startColor = Color32::from(main.startColor.at(rColor));
    p.randomSeed = static_cast<std::uint32_t>(rSeed * 16777216.0f);
    if (age > 0) advance(p, age);
    if (p.remainingLifetime > 0) particles_.push_back(p);
}

Color ParticleSystem::currentColor(const Particle& p) const {
    Color c = p.startColor.toColor();
    if (colorOverLifetime.enabled) {
        const Color k = colorOverLifetime.color.evaluate(p.normalizedAge());
        c = {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
    }
    return c;
}

float ParticleSystem::currentSize(const Particle& p) const {
    return sizeOverLifetime.enabled ? p.startSize * sizeOverLifetime.size.evaluate(p.normalizedAge()) : p.startSize;
}

bool ParticleSystem::populateMesh(MeshBuilder& mesh) {
    if (particles_.empty()) return false;
    mesh.texture = texture;
    const ParticleTextureSheet& sheet = textureSheetAnimation;
    const int tilesX = std::max(1, sheet.tilesX), tilesY = std::max(1, sheet.tilesY), tiles = tilesX * tilesY;
    for (const Particle& p : particles_) {
        const float half = currentSize(p) / 2;
        const Color32 c = Color32::from(currentColor(p));
        if (!(half > 0) || c.a == 0) continue;
        float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
        if (sheet.enabled && tiles > 1) {
            const auto step =
                static_cast<int>(std::floor(p.normalizedAge() * sheet.cycles * static_cast<float>(tiles)));
            const int frame = (((sheet.startFrame + std::min(step, tiles * 1024)) % tiles) + tiles) % tiles;
            const int col = frame % tilesX, row = frame / tilesX;  // rows from the top
            u0 = static_cast<float>(col) / static_cast<float>(tilesX);
            u1 = static_cast<float>(col + 1) / static_cast<float>(tilesX);
            v1 = 1 - static_cast<float>(row) / static_cast<float>(tilesY);
            v0 = 1 - static_cast<float>(row + 1) / static_cast<float>(tilesY);
        }
        // The square's half-diagonals, turned by the particle's rotation.
        const float r = p.rotation * DegToRad, cs = std::cos(r) * half, sn = std::sin(r) * half;
        const float ax = cs - sn, ay = sn + cs;  // towards the corner (+1, +1)
        const float bx = cs + sn, by = sn - cs;  // towards the corner (+1, -1)
        const float x = p.position.x, y = p.position.y;
        mesh.quad({x - ax, y - ay, u0, v0, c.r, c.g, c.b, c.a}, {x - bx, y - by, u0, v1, c.r, c.g, c.b, c.a},
                  {x + ax, y + ay, u1, v1, c.r, c.g, c.b, c.a}, {x + bx, y + by, u1, v0, c.r, c.g, c.b, c.a});
    }
    return !mesh.vertices.empty();
}

}  // namespace eng
