#pragma once
// Recording the game's picture and sound into an MP4 file (platform::Mp4Recorder underneath):
//
//   auto clock = std::make_shared<eng::RecordingClock>();
//   eng::MediaRecorder recorder(settings, [](const std::string& path) { ... });  // main thread
//   eng::CameraInput camera(recorder, clock, *eng::UiSystem::current());  // the rendered frames
//   eng::AudioInput audio(recorder, clock);     // the listener's mix
//   ...
//   audio.dispose(); camera.dispose(); recorder.dispose();  // finishes the file
//
// Dispose finishes the file in the background; the completion callback then runs on the main
// thread (through the engine's MainThreadQueue) with the path of the complete file. A recorder
// destroyed without Dispose abandons the recording and leaves no file behind. Under the
// virtual clock the recording runs as fast as the encoder allows (the camera input waits for
// it); in the window it runs in real time.

#include <functional>
#include <memory>
#include <string>

#include "engine/media/AudioSettings.h"
#include "platform/Mp4Recorder.h"

namespace eng {

// The recorder's own settings (portrait 720 × 1280 by default), with the sound's rate and channel
// count defaulting to the engine's audio output, which is what AudioInput feeds it.
struct MediaRecorderSettings : platform::Mp4RecorderSettings {
    MediaRecorderSettings() {
        sampleRate = AudioSettings::outputSampleRate();
        // The speaker mode's number (stereo: 2), as the recorder takes it.
        channels = static_cast<int>(AudioSettings::speakerMode());
    }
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
    void dispose();
    bool disposed() const { return !recorder_; }
    // Whether the running recording has failed (see platform::Mp4Recorder::failed); its reason.
    bool failed() const { return recorder_ && recorder_->failed(); }
    std::string failure() const { return recorder_ ? recorder_->failure() : std::string(); }

    // For the inputs: the platform recorder while the recording runs, else empty.
    const std::shared_ptr<platform::Mp4Recorder>& target() const { return recorder_; }

private:
    struct Finishing;
    MediaRecorderSettings settings_;
    std::shared_ptr<Finishing> finishing_;
    std::shared_ptr<platform::Mp4Recorder> recorder_;
};

}  // namespace eng
