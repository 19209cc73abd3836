#pragma once
// Recording the game's picture and sound into an MP4 file (platform::Mp4Recorder underneath):
//
//   auto clock = std::make_shared<eng::RecordingClock>();
//   eng::MediaRecorder recorder(settings, [](const std::string& path) { ... });  // main thread
//   eng::CameraInput camera(recorder, clock, *eng::UiSystem::current());  // the rendered frames
//   eng::AudioInput audio(recorder, clock);     // the listener's mix
//   ...
//   audio.Dispose(); camera.Dispose(); recorder.Dispose();  // finishes the file
//
// Dispose finishes the file in the background; the completion callback then runs on the main
// thread (through the engine's MainThreadQueue) with the path of the complete file. A recorder
// destroyed without Dispose abandons the recording and leaves no file behind. Under the
// virtual clock the recording runs as fast as the encoder allows (the camera input waits for
// it); in the window it runs in real time.

#include <functional>
#include <memory>
#include <string>

#include "engine/AudioSettings.h"
#include "platform/Mp4Recorder.h"

namespace eng {

struct MediaRecorderSettings {
    std::string path;
    int width = 1280, height = 720;
    int frameRate = 30;
    int sampleRate = AudioSettings::outputSampleRate();
    // The speaker mode's number (stereo: 2), as the recorder takes it.
    int channels = static_cast<int>(AudioSettings::speakerMode());
    std::int64_t videoBitrate = 5'909'760;
    double keyFrameIntervalSeconds = 3;
};

class MediaRecorder {
public:
    using Completion = std::function<void(const std::string& path)>;
    using Failure = std::function<void(const std::string& error)>;

    // Throws platform::MediaError (or std::invalid_argument) when the file or the encoders
    // cannot be opened. Needs a running engine for the callbacks.
    MediaRecorder(MediaRecorderSettings settings, Completion onComplete, Failure onFailed = {});
    ~MediaRecorder();
    MediaRecorder(const MediaRecorder&) = delete;
    MediaRecorder& operator=(const MediaRecorder&) = delete;

    const MediaRecorderSettings& settings() const { return settings_; }
    // Finishes the file; later calls do nothing.
    void Dispose();
    bool disposed() const { return !recorder_; }

    // For the inputs: the platform recorder while the recording runs, else empty.
    const std::shared_ptr<platform::Mp4Recorder>& target() const { return recorder_; }

private:
    struct Finishing;
    MediaRecorderSettings settings_;
    std::shared_ptr<Finishing> finishing_;
    std::shared_ptr<platform::Mp4Recorder> recorder_;
};

}  // namespace eng
