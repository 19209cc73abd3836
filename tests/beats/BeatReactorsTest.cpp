// Beat reactors on a known signal: a click track (bursts of a 60 Hz tone, which band 0 of the
// output spectrum reads far above the threshold, and silence between them, which reads 0)
// played through the engine's mixer and read by the template's spectrum probe. Beats fall on
// the rising crossing of each click, and on its falling crossing too when the click is longer
// than `timeStep`; every reactor's element is read back frame by frame after a beat.

#include <cmath>
#include <filesystem>
#include <numbers>

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "beats/AudioSpectrum.h"
#include "beats/AudioSyncColor.h"
#include "beats/AudioSyncGray.h"
#include "beats/AudioSyncPosition.h"
#include "beats/AudioSyncScale.h"
#include "beats/AudioSyncShake.h"
#include "beats/PartileSync.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/Time.h"
#include "engine/effects/ParticleSystem.h"
#include "engine/media/AudioClip.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIEffect.h"

namespace {

const std::filesystem::path reactorsFile =
    std::filesystem::path(GLIMMORA_TEST_FIXTURES) / "templates/beat_reactors.prefab.json";
constexpr int rate = 44100;
constexpr double fps = 30;

// Clicks of `length` seconds every `period` seconds from `first` on, `seconds` long in all.
std::shared_ptr<eng::AudioClip> clickTrack(double first, double period, double length, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> s(frames * 2, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        if (t < first) continue;
        if (std::fmod(t - first, period) >= length) continue;
        s[2 * i] = s[2 * i + 1] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 60 * t));
    }
    return eng::AudioClip::fromSamples("clicks", std::move(s), 2, rate);
}

struct BeatTemplate : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::AudioMixer> mixer;
    eng::GameObject* root = nullptr;
    eng::AudioSource* music = nullptr;

    void SetUp() override {
        registerAppComponents();
        eng::EngineOptions o;
        o.paced = false;
        o.frameRate = fps;
        engine = std::make_unique<eng::Engine>(o);
        mixer = std::make_unique<eng::AudioMixer>(*engine);
        root = eng::SceneFile::load(engine->scene(), reactorsFile).at(0);
        music = get<eng::AudioSource>("Music");
    }
    void TearDown() override {
        engine->scene().destroy(root);
        engine->runFrame();
        mixer.reset();
    }
    template <class T>
    T* get(const std::string& path) {
        T* c = root->find(path)->getComponent<T>();
        if (!c) throw std::runtime_error("no component on " + path);
        return c;
    }
    // Plays the track and returns the music times at which the reactor counted a beat.
    std::vector<float> beatsOf(const AudioSyncer& reactor, std::shared_ptr<eng::AudioClip> clip, double seconds) {
        music->setClip(std::move(clip));
        music->play();
        std::vector<float> beats;
        float before = reactor.m_timer;
        for (int f = 0; f < static_cast<int>(seconds * fps); ++f) {
            const float heard = music->time();
            engine->runFrame();
            if (reactor.m_timer < before) beats.push_back(heard);
            before = reactor.m_timer;
        }
        return beats;
    }
};

TEST_F(BeatTemplate, BeatsFallOnTheClicksCrossings) {
    struct Case {
        const char* what;
        double length;
        std::vector<double> expected;  // music times of the crossings that count
    };
    const Case cases[] = {
        // The falling crossing comes 0.1 s after the rising one, within timeStep (0.15 s).
        {"short clicks: the rise only", 0.1, {0.5, 1.0, 1.5, 2.0, 2.5}},
        {"long clicks: rise and fall", 0.3, {0.5, 0.8, 1.0, 1.3, 1.5, 1.8, 2.0, 2.3, 2.5}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        music->stop();
        auto* pulse = get<AudioSyncScale>("Pulse");
        const auto beats = beatsOf(*pulse, clickTrack(0.5, 0.5, c.length, 2.6), 2.6);
        ASSERT_EQ(beats.size(), c.expected.size()) << ::testing::PrintToString(beats);
        // Heard at most two frames after the crossing (the mix of the frame before, and the
        // probe and the reactor run in no fixed order).
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_GE(beats[i], c.expected[i] - 0.005) << "beat " << i;
            EXPECT_LE(beats[i], c.expected[i] + 2 / fps + 0.01) << "beat " << i;
        }
    }
}

// Each reactor's value at frames F (the beat), F+1, ... after one short click: the beat tween
// reaches its target in timeToBeat (0.1 s, 3 frames), then the value eases back to rest at
// restSmoothTime (2) × 1/30 of the remaining way per frame.
TEST_F(BeatTemplate, ReactorsTweenToTheBeatAndEaseBackToRest) {
    music->setClip(clickTrack(0.5, 10, 0.1, 2));
    music->play();
    auto* pulse = get<AudioSyncScale>("Pulse");
    int frame = 0;
    for (; frame < 30 && !pulse->isBeat(); ++frame) engine->runFrame();
    ASSERT_TRUE(pulse->isBeat()) << "no beat";
    // Reactors in the same frame may have heard the level a frame apart: each is read from its
    // own beat frame.
    struct Reading {
        std::vector<float> pulseX, grayOnlyX, grayOnlyEffect, pulseFlash, moverY, moverFlash, shakeZ, shakeEffect,
            flashR, flashB, whiteG, gray, sparks;
        float shakeMaxXY = 0;
    } r;
    for (int f = 0; f < 10; ++f) {
        r.pulseX.push_back(root->find("Pulse")->transform.localScale.x);
        r.grayOnlyX.push_back(root->find("GrayOnly")->transform.localScale.x);
        r.grayOnlyEffect.push_back(get<eng::UIEffect>("GrayOnly")->effectFactor);
        r.pulseFlash.push_back(get<eng::UIEffect>("PulseFlash")->colorFactor);
        r.moverY.push_back(root->find("Mover")->transform.localPosition.y);
        r.moverFlash.push_back(get<eng::UIEffect>("MoverFlash")->colorFactor);
        const eng::Vec3 shake = root->find("Shaker")->transform.localPosition;
        r.shakeZ.push_back(shake.z);
        if (f < 4) r.shakeMaxXY = std::max({r.shakeMaxXY, std::abs(shake.x), std::abs(shake.y)});
        r.shakeEffect.push_back(get<eng::UIEffect>("Shaker")->effectFactor);
        r.flashR.push_back(get<eng::Image>("Flash")->color.r);
        r.flashB.push_back(get<eng::Image>("Flash")->color.b);
        r.whiteG.push_back(get<eng::Image>("White")->color.g);
        r.gray.push_back(get<eng::UIEffect>("Gray")->effectFactor);
        r.sparks.push_back(get<eng::ParticleSystem>("Sparks")->main.simulationSpeed);
        engine->runFrame();
    }
    const float k = 2.0f / 30;  // the share of the way back per frame
    // F..F+2: a third of the way each, so the beat shows in its own frame; F+3 the end; then rest.
    const std::vector<float> pulseWant{1 + 0.5f / 3, 1 + 1.0f / 3, 1.5f, 1.5f, 1.5f - 0.5f * k};
    for (std::size_t i = 0; i < pulseWant.size(); ++i)
        EXPECT_NEAR(r.pulseX[i], pulseWant[i], 1e-4) << "pulse frame " << i;
    for (float x : r.grayOnlyX) EXPECT_EQ(x, 1);  // onlyGray: the scale never moves
    EXPECT_EQ(r.grayOnlyEffect[2], 0);            // the effect goes to 0 during the beat...
    EXPECT_EQ(r.grayOnlyEffect[6], 1);            // ...and to grayScaleVal after it
    // With `flashing` the effect's colour factor reacts instead: the scale's flash is 0.4 during
    // the beat and 0 after it, the position's the other way round.
    EXPECT_FLOAT_EQ(r.pulseFlash[2], 0.4f);
    EXPECT_FLOAT_EQ(r.pulseFlash[6], 0);
    EXPECT_FLOAT_EQ(r.moverFlash[2], 0);
    EXPECT_FLOAT_EQ(r.moverFlash[6], 0.4f);
    EXPECT_NEAR(r.moverY[2], 20, 1e-3);
    EXPECT_NEAR(r.moverY[4], 20 - 20 * k, 1e-3);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(r.shakeZ[static_cast<std::size_t>(i)], -10) << "shake frame " << i;
    EXPECT_LE(r.shakeMaxXY, 8.0f);
    EXPECT_GT(r.shakeMaxXY, 0.0f);
    EXPECT_EQ(r.shakeEffect[2], 0);
    EXPECT_EQ(r.shakeEffect[6], 1);
    EXPECT_NEAR(r.shakeZ[9], -10 * std::pow(1 - k, 9 - 4), 0.5);  // back towards z 0
    EXPECT_NEAR(r.flashR[2], 1, 1e-3);                            // red, the one beat colour
    EXPECT_NEAR(r.flashB[2], 0, 1e-3);
    EXPECT_NEAR(r.flashB[4], k, 1e-3);  // then back towards blue
    EXPECT_NEAR(r.whiteG[2], 1, 1e-3);  // no beat colours: white
    EXPECT_NEAR(r.gray[1], 0.5f * 2 / 3, 1e-3);
    EXPECT_EQ(r.gray[7], 1);  // after the beat the effect factor is 1
    EXPECT_NEAR(r.sparks[3], 4, 1e-3);
    EXPECT_LT(r.sparks[9], 4);
    EXPECT_GT(r.sparks[9], 1);
}

// The detection rule itself, on levels published frame by frame in place of the probe's.
TEST_F(BeatTemplate, CountsCrossingsOfTheThresholdOnly) {
    root->find("Probe")->setActive(false);
    auto* pulse = get<AudioSyncScale>("Pulse");
    struct Case {
        const char* what;
        std::vector<float> levels;  // one a frame
        int beats;
    };
    const Case cases[] = {
        {"rises through", {0.5f, 1.5f}, 1},
        {"stays above: no further beat", {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}, 0},
        {"falls through", {1.5f, 0.5f}, 1},
        {"exactly at the threshold is not above", {0.5f, 1.0f, 0.5f}, 0},
        {"a second rise within timeStep", {0.5f, 1.5f, 0.5f, 1.5f}, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Start each case at rest, long after any beat.
        AudioSpectrum::spectrumValue = c.levels.front() > 1 ? 1.5f : 0.5f;
        for (int i = 0; i < 10; ++i) engine->runFrame();
        int beats = 0;
        float before = pulse->m_timer;
        for (float level : c.levels) {
            AudioSpectrum::spectrumValue = level;
            engine->runFrame();
            beats += pulse->m_timer < before;
            before = pulse->m_timer;
        }
        EXPECT_EQ(beats, c.beats);
    }
    AudioSpectrum::spectrumValue = 0;
}

// A beat during a tween restarts it from where the element is, with one tween running.
TEST_F(BeatTemplate, BeatDuringATweenRestartsItFromTheCurrentValue) {
    root->find("Probe")->setActive(false);
    auto* pulse = get<AudioSyncScale>("Pulse");
    pulse->timeStep = 0.01f;  // lets the fall, two frames after the rise, count
    auto& scale = root->find("Pulse")->transform.localScale;
    AudioSpectrum::spectrumValue = 0.5f;
    for (int i = 0; i < 5; ++i) engine->runFrame();
    std::vector<float> xs;
    for (float level : {1.5f, 1.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}) {
        AudioSpectrum::spectrumValue = level;
        engine->runFrame();
        xs.push_back(scale.x);
    }
    const float second = 1 + 1.0f / 3;  // two frames into the first tween
    const float k = 2.0f / 30;
    const std::vector<float> want{
        1 + 0.5f / 3, second,         second + (1.5f - second) / 3, second + 2 * (1.5f - second) / 3, 1.5f,
        1.5f,         1.5f - 0.5f * k};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(xs[i], want[i], 1e-4) << "frame " << i;
    AudioSpectrum::spectrumValue = 0;
}

}  // namespace
