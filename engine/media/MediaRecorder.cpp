#include "engine/media/MediaRecorder.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "engine/Engine.h"

namespace eng {

// Keeps a disposed recorder alive until its completion has reached the main thread, which then
// lets it go (its worker has ended by then, so nothing blocks).
struct MediaRecorder::Finishing {
    std::shared_ptr<platform::Mp4Recorder> recorder;
};

MediaRecorder::MediaRecorder(MediaRecorderSettings settings, Completion onComplete, Failure onFailed)
    : settings_(std::move(settings)), finishing_(std::make_shared<Finishing>()) {
    Engine* engine = Engine::current();
    if (!engine) throw std::logic_error("a media recorder needs a running engine");
    MainThreadQueue* queue = &engine->mainThread();

    recorder_ = std::make_shared<platform::Mp4Recorder>(
        settings_, [queue, finishing = finishing_, onComplete = std::move(onComplete),
                    onFailed = std::move(onFailed)](const platform::RecordingResult& result) {
            queue->post([finishing, onComplete, onFailed, result] {
                finishing->recorder.reset();
                if (result.ok()) {
                    spdlog::info("recorded '{}'", result.path.string());
                    if (onComplete) onComplete(result.path.string());
                } else if (onFailed) {
                    onFailed(result.error);
                }
            });
        });
}

MediaRecorder::~MediaRecorder() = default;  // an undisposed recorder is abandoned by its own destructor

void MediaRecorder::dispose() {
    if (!recorder_) return;
    finishing_->recorder = std::move(recorder_);
    finishing_->recorder->finish();
}

}  // namespace eng
