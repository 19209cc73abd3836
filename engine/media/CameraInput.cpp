#include "engine/media/CameraInput.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "engine/render/FrameReader.h"
#include "engine/window/UiSystem.h"

namespace eng {

CameraInput::CameraInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock)
    : recorder_(recorder.target()), clock_(std::move(clock)) {}

CameraInput::CameraInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock, UiSystem& ui)
    : CameraInput(recorder, std::move(clock)) {
    if (!ui.renderer()) throw std::logic_error("the camera input needs a UI system that renders");
    ui_ = &ui;
    // Each rendered frame goes to a reader thread with its time: the rasteriser draws the next
    // one meanwhile, and the copy out of the target costs the main thread nothing.
    try {
        std::shared_ptr<platform::Mp4Recorder> target = recorder_;
        reader_ = std::make_unique<FrameReader>(
            *ui.renderer(), [target] { return target->spareFrameBuffer(); },
            [target](std::vector<std::uint8_t>&& rgba, int width, int height, double time) {
                target->pushVideoFrame(std::move(rgba), width, height, time, true);
            });
        listener_ = ui.addFrameRenderedListener([this](Renderer&) {
            if (recorder_) reader_->readLastFrame(clock_->now());
        });
        return;
    } catch (const RenderError& e) {
        spdlog::warn("recording: frames are read back on the main thread ({})", e.what());
    }
    // Without a second context: a rendered frame is noted with its time and read just before
    // the next one is drawn (or when the input stops), so that the rasteriser draws it while
    // the main thread already runs the next frame's updates and layout.
    listener_ = ui.addFrameRenderedListener([this](Renderer&) {
        if (!recorder_) return;
        pending_ = true;
        pendingTime_ = clock_->now();
    });
    beforeDrawing_ = ui.addBeforeDrawingListener([this](Renderer& renderer) { takePending(renderer); });
}

void CameraInput::takePending(Renderer& renderer) {
    if (!pending_ || !recorder_) return;
    pending_ = false;
    // Read straight into a buffer that goes to the encoder as it is (no copy of the frame),
    // in GL's row order: the recorder turns it upright while it converts.
    std::vector<std::uint8_t> frame = recorder_->spareFrameBuffer();
    renderer.readPixelsBottomUp(frame);
    recorder_->pushVideoFrame(std::move(frame), renderer.width(), renderer.height(), pendingTime_, true);
}

CameraInput::~CameraInput() { dispose(); }

void CameraInput::pushFrame(const std::uint8_t* rgba, int width, int height) {
    if (recorder_) recorder_->pushVideoFrame(rgba, width, height, clock_->now());
}

void CameraInput::dispose() {
    // Every frame read so far reaches the recorder before it may finish.
    if (reader_) reader_->wait();
    reader_.reset();
    // The last rendered frame is still in the target (nothing was drawn since it was noted).
    if (pending_ && ui_ && UiSystem::current() == ui_ && ui_->renderer()) takePending(*ui_->renderer());
    pending_ = false;
    listener_.reset();  // nothing to remove when the followed UI system is gone
    beforeDrawing_.reset();
    recorder_.reset();
}

}  // namespace eng
