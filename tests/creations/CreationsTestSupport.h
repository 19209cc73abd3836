#pragma once
// Recorded videos for the creations tests, made by the app's own recorder (engine/media) the way
// a save does: pictures through the camera input and a tone through the mixer into an MP4. The
// picture tells the time: frame n of an N-frame video is one colour whose red level is
// 255 × n / (N - 1) (green and blue fixed), so a shown frame says where playback is.
//
// Each video is made once per test run in a scratch folder (an engine of its own, so only while
// no app is running) and copied where a test wants it.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/media/AudioInput.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/media/CameraInput.h"
#include "engine/media/MediaRecorder.h"
#include "platform/VideoTestSupport.h"

namespace creationstest {

namespace fs = std::filesystem;

inline constexpr int kVideoWidth = 180, kVideoHeight = 320, kFps = 30;
inline constexpr std::uint8_t kGreen = 40, kBlue = 200;

// The red level of frame `frame` of a video of `frames` frames.
inline int redOfFrame(int frame, int frames) { return static_cast<int>(std::lround(255.0 * frame / (frames - 1))); }

// Draws frame `frame` of `frames` into rgba (kVideoWidth × kVideoHeight, rows top to bottom).
using FrameDrawer = std::function<void(std::vector<std::uint8_t>& rgba, int frame, int frames)>;

inline void drawTimeCode(std::vector<std::uint8_t>& rgba, int frame, int frames) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<std::uint8_t>(redOfFrame(frame, frames));
        rgba[i + 1] = kGreen;
        rgba[i + 2] = kBlue;
        rgba[i + 3] = 255;
    }
}

// Records `seconds` of pictures with a 440 Hz tone; returns the finished file.
inline fs::path recordVideo(const std::string& name, double seconds, const FrameDrawer& draw = drawTimeCode) {
    static std::map<std::string, fs::path> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    const fs::path folder = videotest::scratchDir() / "recorded";
    fs::create_directories(folder);
    eng::EngineOptions options;
    options.paced = false;
    eng::Engine engine(options);
    eng::AudioMixer mixer(engine);
    const int rate = eng::AudioSettings::outputSampleRate();
    std::vector<float> tone(static_cast<std::size_t>(seconds * rate) * 2);
    for (std::size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * i / rate));
    auto* source = engine.scene().createObject("music")->addComponent<eng::AudioSource>();
    source->setClip(eng::AudioClip::fromSamples("tone", tone, 2, rate));
    engine.runFrame();

    eng::MediaRecorderSettings settings;
    settings.path = (folder / name).string();
    settings.width = kVideoWidth;
    settings.height = kVideoHeight;
    fs::path result;
    std::string error;
    bool finished = false;
    auto clock = std::make_shared<eng::RecordingClock>();
    eng::MediaRecorder recorder(
        settings,
        [&](const std::string& path) {
            result = path;
            finished = true;
        },
        [&](const std::string& e) {
            error = e;
            finished = true;
        });
    eng::CameraInput camera(recorder, clock);
    eng::AudioInput audio(recorder, clock);
    source->play();
    const int frames = static_cast<int>(std::lround(seconds * kFps));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 4);
    engine.renderStep = [&] {
        const int n = std::min(static_cast<int>(std::lround(clock->now() * kFps)), frames - 1);
        draw(rgba, n, frames);
        camera.pushFrame(rgba.data(), kVideoWidth, kVideoHeight);
    };
    while (source->isPlaying()) engine.runFrame();
    audio.dispose();
    camera.dispose();
    recorder.dispose();
    engine.renderStep = nullptr;
    for (int i = 0; i < 4000 && !finished; ++i) {
        engine.runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(finished && error.empty()) << "recording " << name << ": " << error;
    made[name] = result;
    return result;
}

// A copy of a recorded video at `target`, written at `written` (its modification time).
inline void placeVideo(const fs::path& video, const fs::path& target, fs::file_time_type written) {
    fs::create_directories(target.parent_path());
    fs::copy_file(video, target, fs::copy_options::overwrite_existing);
    fs::last_write_time(target, written);
}

}  // namespace creationstest
