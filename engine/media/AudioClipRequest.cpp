/*
 * Turns a file address into a clip on a background task. An address with another scheme gets its
 * error at once and no task, so the request already counts as done. Otherwise the task holds the
 * outcome, and the two getters look at it only after it has finished.
 */
#include "engine/media/AudioClipRequest.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "engine/media/AudioSettings.h"
#include "platform/AudioDecoder.h"

namespace eng {

namespace {
constexpr std::string_view kFileScheme = "file://";
}

std::shared_ptr<AudioClipRequest> AudioClipRequest::load(const std::string& address) {
    auto request = std::shared_ptr<AudioClipRequest>(new AudioClipRequest());
    request->address_ = address;
    if (!address.starts_with(kFileScheme)) {
        request->immediateError_ = "only file:// addresses can be loaded as audio clips: " + address;
        spdlog::error("audio clip not loaded: {}", request->immediateError_);
        return request;
    }
    const std::filesystem::path file = address.substr(kFileScheme.size());
    // Read before the task starts and captured by value, so the worker uses the output format as
    // it was at the call.
    const int rate = AudioSettings::outputSampleRate();
    const int channels = channelCountOf(AudioSettings::speakerMode());
    request->task_ = BackgroundTask<std::shared_ptr<AudioClip>>::run([file, rate, channels] {
        try {
            platform::DecodedAudio audio = platform::decodeAudioFile(file, rate, channels);
            return AudioClip::fromSamples(file.stem().string(), std::move(audio.samples), audio.channels,
                                          audio.sampleRate);
        } catch (const std::exception& e) {
            spdlog::error("audio clip '{}' not loaded: {}", file.string(), e.what());
            // Rethrown after logging so that the failure also reaches the task, which error() and
            // clip() consult.
            throw;
        }
    });
    return request;
}

std::string AudioClipRequest::error() const {
    if (!immediateError_.empty()) return immediateError_;
    if (!task_ || !task_->isDone()) return {};
    return task_->errorText();
}

std::shared_ptr<AudioClip> AudioClipRequest::clip() const {
    // A refused address has no task and ends here too, with a null clip.
    if (!task_ || !task_->isDone() || task_->failed()) return nullptr;
    return task_->get();
}

}  // namespace eng
