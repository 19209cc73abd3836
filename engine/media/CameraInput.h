#pragma once
// The picture side of a recording: frames of the render target, stamped with the recording
// clock. Two ways to feed it:
// - following a UI system: every frame it renders is read back and pushed with the time it was
//   rendered at, on a reader thread of its own while the next frame is drawn (or, where no
//   second GL context can be had, just before the next frame is drawn), until dispose, which
//   waits for the frames still being read (so the last frame is never lost), or destruction. The app reaches its UI
//   system through eng::UiSystem::current():
//     eng::CameraInput camera(recorder, clock, *eng::UiSystem::current());
// - by hand: pushFrame with pixels from elsewhere (tests, benchmarks, other sources).
// Under the virtual clock pushFrame waits while the encoder is behind, so the recording runs as
// fast as the machine allows. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/media/MediaRecorder.h"
#include "engine/media/RecordingClock.h"
#include "engine/Subscription.h"

namespace eng {

class UiSystem;
class Renderer;
class FrameReader;

class CameraInput {
public:
    // Fed by hand.
    CameraInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock);
    // Follows the frames that `ui` renders. Throws std::logic_error when it renders nothing
    // (rendering off): such a recording would have no picture.
    CameraInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock, UiSystem& ui);
    ~CameraInput();
    CameraInput(const CameraInput&) = delete;
    CameraInput& operator=(const CameraInput&) = delete;

    // rgba: width × height × 4 bytes, rows top to bottom. Ignored once disposed.
    void pushFrame(const std::uint8_t* rgba, int width, int height);
    // Stops taking frames (and following the UI system). Later calls do nothing.
    void dispose();
    bool disposed() const { return !recorder_; }
    bool following() const { return static_cast<bool>(listener_); }

private:
    void takePending(Renderer& renderer);

    std::shared_ptr<platform::Mp4Recorder> recorder_;
    std::shared_ptr<RecordingClock> clock_;
    UiSystem* ui_ = nullptr;               // the UI system followed
    Subscription listener_;                // its frame-rendered listener while following
    Subscription beforeDrawing_;           // and its before-drawing listener (frames read on the main thread)
    std::unique_ptr<FrameReader> reader_;  // reads the frames on its own thread, where it can
    bool pending_ = false;                 // a rendered frame not read yet
    double pendingTime_ = 0;               // its time on the recording clock
};

}  // namespace eng
