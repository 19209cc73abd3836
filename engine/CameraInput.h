#pragma once
// The picture side of a recording: frames of the render target, stamped with the recording
// clock. The renderer's read-back hands each rendered frame to pushFrame (the camera whose
// target is read back is the renderer's business). Under the virtual clock pushFrame waits while
// the encoder is behind, so the recording runs as fast as the machine allows. Main thread.

#include <cstdint>
#include <memory>

#include "engine/MediaRecorder.h"
#include "engine/RecordingClock.h"

namespace eng {

class CameraInput {
public:
    CameraInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock)
        : recorder_(recorder.target()), clock_(std::move(clock)) {}

    // rgba: width × height × 4 bytes, rows top to bottom. Ignored once disposed.
    void pushFrame(const std::uint8_t* rgba, int width, int height) {
        if (recorder_) recorder_->pushVideoFrame(rgba, width, height, clock_->now());
    }
    void Dispose() { recorder_.reset(); }
    bool disposed() const { return !recorder_; }

private:
    std::shared_ptr<platform::Mp4Recorder> recorder_;
    std::shared_ptr<RecordingClock> clock_;
};

}  // namespace eng
