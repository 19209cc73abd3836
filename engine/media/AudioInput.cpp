/*
 * Feeds mixed blocks to a recorder through a mixer tap. Each block is trimmed to the recording's
 * start, stamped with the clock's time for its first remaining frame, and remapped if the channel
 * counts differ. The tap runs on the mixing thread, so it must end before the recorder is
 * released.
 */
#include "engine/media/AudioInput.h"

#include <algorithm>
#include <stdexcept>

#include "engine/media/AudioMixer.h"

namespace eng {

AudioInput::AudioInput(MediaRecorder& recorder, std::shared_ptr<RecordingClock> clock, AudioListener* /*listener*/)
    : recorder_(recorder.target()), clock_(std::move(clock)), channels_(recorder.settings().channels) {
    AudioMixer* mixer = AudioMixer::current();
    if (!mixer) throw std::logic_error("recording sound needs a running audio mixer");
    if (!recorder_) return;  // already disposed: nothing to feed
    tap_ = mixer->addTap([this](std::span<const float> block, std::int64_t first) { take(block, first); });
}

AudioInput::~AudioInput() { dispose(); }

void AudioInput::dispose() {
    // Must come first: take() uses recorder_ without a null check.
    tap_.reset();  // no call is running after this (nothing to end when the mixer is gone)
    recorder_.reset();
}

void AudioInput::take(std::span<const float> block, std::int64_t firstFrame) {
    constexpr int in = AudioMixer::kOutputChannels;
    std::int64_t frames = static_cast<std::int64_t>(block.size()) / in;
    // Leave out what was mixed before the recording started.
    const std::int64_t skip = std::clamp<std::int64_t>(clock_->startAudioFrame() - firstFrame, 0, frames);
    frames -= skip;
    if (frames == 0) return;
    const float* src = block.data() + skip * in;
    const double time = clock_->timeOfAudioFrame(firstFrame + skip);
    if (channels_ == in) {
        recorder_->pushAudio(src, static_cast<int>(frames), time);
        return;
    }
    // The buffer is reused between blocks, so it is zeroed each time; channels after the second
    // stay silent.
    mapped_.assign(static_cast<std::size_t>(frames) * channels_, 0.0f);
    for (std::int64_t i = 0; i < frames; ++i) {
        const float left = src[i * in], right = src[i * in + 1];
        float* dst = mapped_.data() + i * channels_;
        if (channels_ == 1) {
            dst[0] = 0.5f * (left + right);
        } else {
            dst[0] = left;
            dst[1] = right;
        }
    }
    recorder_->pushAudio(mapped_.data(), static_cast<int>(frames), time);
}

}  // namespace eng
