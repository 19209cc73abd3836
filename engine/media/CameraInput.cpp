#include "engine/media/CameraInput.h"

#include <stdexcept>

#include "engine/window/UiSystem.h"

namespace eng {

CameraInput::CameraInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock)
    : recorder_(recorder.target()), clock_(std::move(clock)) {}

CameraInput::CameraInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock, UiSystem& ui)
    : CameraInput(recorder, std::move(clock)) {
    if (!ui.renderer()) throw std::logic_error("the camera input needs a UI system that renders");
    listener_ = ui.addFrameRenderedListener([this](Renderer& renderer) {
        if (!recorder_) return;
        // Read straight into a buffer that goes to the encoder as it is (no copy of the frame),
        // in GL's row order: the recorder turns it upright while it converts.
        std::vector<std::uint8_t> frame = recorder_->spareFrameBuffer();
        renderer.readPixelsBottomUp(frame);
        recorder_->pushVideoFrame(std::move(frame), renderer.width(), renderer.height(), clock_->now(), true);
    });
}

CameraInput::~CameraInput() { dispose(); }

void CameraInput::pushFrame(const std::uint8_t* rgba, int width, int height) {
    if (recorder_) recorder_->pushVideoFrame(rgba, width, height, clock_->now());
}

void CameraInput::dispose() {
    listener_.reset();  // nothing to remove when the followed UI system is gone
    recorder_.reset();
}

}  // namespace eng
