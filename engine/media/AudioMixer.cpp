/*
 * Adds the playing voices up into stereo blocks, each of which passes through mix(): voices,
 * master volume, history ring, taps, and last the clock. Either the device callback pulls the
 * blocks or frameStep() does, once per engine frame. The shared count dspFrames, the output frames
 * mixed so far, gives each block its start and frameStep() its backlog. Spectrum reads go through
 * latestOutput(), which joins the history to this frame's sound mixed ahead. Voices, taps and
 * history have a lock each, taken one after another and not nested.
 */
#include "engine/media/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "engine/media/AudioClip.h"
#include "engine/media/AudioListener.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "platform/AudioOutput.h"

namespace eng {

AudioMixer::AudioMixer(Engine& engine, AudioMixerOptions options)
    : engine_(engine),
      audio_(AudioState::current()),
      rate_(options.sampleRate),
      virtualClock_(engine.options().virtualClock),
      frameRate_(engine.options().frameRate),
      mixedInFrame_(Time::frameCount()) {
    // Tested before any shared state is written, so a refused second mixer leaves the running one
    // untouched.
    if (audio_.mixer) throw std::logic_error("only one audio mixer runs at a time");
    if (rate_ < 8000 || rate_ > 192000) throw std::invalid_argument("audio output rate out of range");
    // Filled with zeros so that reads before kHistory samples have been mixed give silence.
    for (auto& h : history_) h.assign(kHistory, 0.0f);
    audio_.rate.store(rate_);
    audio_.dspFrames.store(0);
    audio_.mixer = this;
    // The device comes after rate, clock and history are set, because its callback may call mix()
    // from another thread straight away.
    if (!virtualClock_ && options.useDevice) {
        try {
            output_ = std::make_unique<platform::AudioOutput>(rate_, kOutputChannels, [this](float* out, int frames) {
                mix(std::span<float>(out, static_cast<std::size_t>(frames) * kOutputChannels));
            });
        } catch (const std::exception& e) {
            spdlog::warn("{}; audio is mixed on the frame clock and not heard", e.what());
        }
    }
    engine_.audioStep = [this] { frameStep(); };
}

AudioMixer::~AudioMixer() {
    output_.reset();  // the device callback has stopped once this returns
    // The hook captures this mixer, so it must go; it is cleared only while that engine is still
    // the current one.
    if (Engine::current() == &engine_) engine_.audioStep = nullptr;
    audio_.mixer = nullptr;
}

std::int64_t AudioMixer::dueThisFrame() const {
    // At 44,100 Hz and 24 fps a frame covers 1837.5 samples: the first step ends at 1837 and the
    // second at 3675, so they mix 1837 and 1838.
    if (virtualClock_)
        // Exact in doubles: frames × rate is an integer far below 2^53.
        return static_cast<std::int64_t>(std::floor(static_cast<double>(framesPulled_ + 1) * rate_ / frameRate_));
    return static_cast<std::int64_t>(std::floor((realSeconds_ + Time::unscaledDeltaTime()) * rate_));
}

void AudioMixer::frameStep() {
    if (output_) return;  // the device pulls
    // Must be read before the counters below advance, since dueThisFrame() already adds the
    // current frame.
    const std::int64_t due = dueThisFrame();
    if (virtualClock_)
        ++framesPulled_;
    else
        realSeconds_ += Time::unscaledDeltaTime();
    // Set even when nothing is left to mix, so that pendingFrames() gives 0 for the rest of the
    // frame.
    mixedInFrame_ = Time::frameCount();
    // Measured against the clock, so frames already mixed by a direct call of mix() are not mixed
    // again.
    const std::int64_t frames = due - audio_.dspFrames.load(std::memory_order_acquire);
    if (frames <= 0) return;
    scratch_.resize(static_cast<std::size_t>(frames) * kOutputChannels);
    mix(scratch_);
}

void AudioMixer::mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::int64_t first = audio_.dspFrames.load(std::memory_order_acquire);
    mixVoices(out, first);
    const float master = audio_.volume.load(std::memory_order_relaxed);
    if (master != 1.0f)
        for (float& v : out) v *= master;
    // Comes after the master volume, so history and taps get the sound as it is put out.
    remember(out);
    {
        // Held while the taps run, which is why ending a subscription waits for them. A tap must
        // not add or end a tap itself: it would lock this mutex twice.
        std::lock_guard lock(taps_->mutex);
        for (auto& [id, tap] : taps_->byId) tap(out, first);
    }
    audio_.dspFrames.store(first + static_cast<std::int64_t>(out.size() / kOutputChannels), std::memory_order_release);
}

void AudioMixer::mixVoices(std::span<float> out, std::int64_t firstFrame) {
    std::lock_guard lock(audio_.voiceMutex);
    for (auto& voice : audio_.voices) mixVoice(*voice, out, firstFrame);
}

// Changes only the voice and the output, not the mixer, which lets latestOutput() run it on
// copies.
void AudioMixer::mixVoice(AudioVoice& v, std::span<float> out, std::int64_t firstFrame) const {
    const std::int64_t frames = static_cast<std::int64_t>(out.size() / kOutputChannels);
    if (!v.playing || v.paused || !v.clip) return;
    std::int64_t limit = frames;
    // With an end at 1000 and a block starting at 800, 200 frames are mixed; an end already past
    // gives 0.
    if (v.scheduledEnd >= 0) limit = std::clamp<std::int64_t>(v.scheduledEnd - firstFrame, 0, frames);
    // Clip frames per output frame: a 22,050 Hz clip in a 44,100 Hz output moves 0.5 each time.
    const double step = static_cast<double>(v.clip->frequency()) / rate_;
    v.clip->withSamples([&](std::span<const float> data, std::int64_t clipFrames) {
        const int ch = v.clip->channels();
        const auto sampleAt = [&](std::int64_t frame, int c) {
            // A mono clip feeds both sides; of more than two channels the first two are heard.
            return data[static_cast<std::size_t>(frame * ch + std::min(c, ch - 1))];
        };
        for (std::int64_t i = 0; i < limit; ++i) {
            if (v.position >= static_cast<double>(clipFrames)) {
                if (!v.loop || clipFrames == 0) {
                    v.playing = false;
                    v.position = 0;
                    return;
                }
                // Keeps the fraction across the loop point: 100.5 in a clip of 100 frames becomes
                // 0.5.
                v.position = std::fmod(v.position, static_cast<double>(clipFrames));
            }
            const auto at = static_cast<std::int64_t>(v.position);
            float left, right;
            if (step == 1.0) {
                left = sampleAt(at, 0);
                right = sampleAt(at, 1);
            } else {
                // Clips at another rate than the output: linear interpolation between frames.
                const float t = static_cast<float>(v.position - static_cast<double>(at));
                // The last frame blends into the first when looping, and otherwise into itself, so
                // nothing past the end is read.
                const std::int64_t next = at + 1 < clipFrames ? at + 1 : (v.loop ? 0 : at);
                left = sampleAt(at, 0) + t * (sampleAt(next, 0) - sampleAt(at, 0));
                right = sampleAt(at, 1) + t * (sampleAt(next, 1) - sampleAt(at, 1));
            }
            out[static_cast<std::size_t>(i) * 2] += v.volume * left;
            out[static_cast<std::size_t>(i) * 2 + 1] += v.volume * right;
            v.position += step;
        }
        // A clip that ends exactly with the block stops now, not one block later.
        if (!v.loop && v.position >= static_cast<double>(clipFrames)) {
            v.playing = false;
            v.position = 0;
        }
    });
    // An end exactly on the block's boundary counts as reached.
    if (v.playing && v.scheduledEnd >= 0 && v.scheduledEnd <= firstFrame + frames) {
        v.playing = false;
        v.position = 0;
        // A stale end would cut the voice's next start to zero frames.
        v.scheduledEnd = -1;
    }
}

void AudioMixer::remember(std::span<const float> block) {
    std::lock_guard lock(historyMutex_);
    const std::size_t frames = block.size() / kOutputChannels;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < kOutputChannels; ++c) history_[c][historyHead_] = block[i * kOutputChannels + c];
        historyHead_ = (historyHead_ + 1) % kHistory;
    }
}

void AudioMixer::getOutputData(std::span<float> out, int channel) {
    std::fill(out.begin(), out.end(), 0.0f);
    if (channel < 0 || channel >= kOutputChannels || out.size() > kHistory) {
        spdlog::error("audio output data: channel {} or {} samples out of range", channel, out.size());
        return;
    }
    std::lock_guard lock(historyMutex_);
    const auto& h = history_[channel];
    // kHistory is added first because the subtraction is unsigned: with the head at 3 and 8
    // samples wanted, reading starts at kHistory - 5.
    std::size_t from = (historyHead_ + kHistory - out.size()) % kHistory;
    for (float& v : out) {
        v = h[from];
        from = (from + 1) % kHistory;
    }
}

void AudioMixer::getSpectrumData(std::span<float> out, int channel, platform::SpectrumWindow window) {
    const int bands = static_cast<int>(out.size());
    if (!platform::SpectrumAnalyzer::validBandCount(bands) || channel < 0 || channel >= kOutputChannels) {
        std::fill(out.begin(), out.end(), 0.0f);
        spdlog::error("audio spectrum: {} bands or channel {} not supported", bands, channel);
        return;
    }
    auto& analyzer = analyzers_[{bands, window}];
    if (!analyzer) analyzer = std::make_unique<platform::SpectrumAnalyzer>(bands, window);
    // The spectrum of the frame's whole span of sound: the magnitudes averaged over blocks that
    // step back from the newest sample by half a block. A single short block would read a low
    // tone by the phase it happens to be caught in (a kick could pass unseen for a frame).
    const auto block = static_cast<std::size_t>(analyzer->blockSize());
    const auto frameSpan = static_cast<std::size_t>(std::ceil(rate_ / frameRate_));
    // At 48,000 Hz, 30 fps and a block of 1024, the span is 1600 and blocks start at 576 and 64,
    // so two are averaged.
    const std::size_t span = std::max(block, frameSpan);
    block_.resize(span);
    latestOutput(block_, channel);
    const std::span<const float> samples(block_);
    if (span == block) {
        analyzer->analyze(samples, out);
        return;
    }
    bandSum_.assign(out.size(), 0.0f);
    int blocks = 0;
    for (std::size_t at = span - block;; at -= block / 2) {
        analyzer->analyze(samples.subspan(at, block), out);
        for (std::size_t k = 0; k < out.size(); ++k) bandSum_[k] += out[k];
        ++blocks;
        // Leaves before the step back, as the unsigned offset would wrap below zero.
        if (at < block / 2) break;
    }
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = bandSum_[k] / static_cast<float>(blocks);
}

std::int64_t AudioMixer::pendingFrames() const {
    if (output_ || mixedInFrame_ == Time::frameCount()) return 0;
    return std::max<std::int64_t>(0, dueThisFrame() - audio_.dspFrames.load(std::memory_order_acquire));
}

void AudioMixer::latestOutput(std::span<float> out, int channel) {
    const std::int64_t ahead = pendingFrames();
    if (ahead <= 0) {
        getOutputData(out, channel);
        return;
    }
    const std::int64_t first = audio_.dspFrames.load(std::memory_order_acquire);
    // One peek serves all calls of a frame until the clock moves; it holds the voices as they were
    // at the first call.
    if (peekFrame_ != Time::frameCount() || peekFirst_ != first) {
        // Mixed on copies of the voices, so the real mix later in the frame is untouched.
        peek_.assign(static_cast<std::size_t>(ahead) * kOutputChannels, 0.0f);
        {
            std::lock_guard lock(audio_.voiceMutex);
            for (const auto& voice : audio_.voices) {
                AudioVoice copy = *voice;
                mixVoice(copy, peek_, first);
            }
        }
        const float master = audio_.volume.load(std::memory_order_relaxed);
        if (master != 1.0f)
            for (float& v : peek_) v *= master;
        peekFrame_ = Time::frameCount();
        peekFirst_ = first;
    }
    const std::size_t peeked = peek_.size() / kOutputChannels;
    // For 1600 samples with 800 peeked, the older half comes from history and the newer from the
    // peek. A longer peek gives only its newest samples.
    const std::size_t fromPeek = std::min(out.size(), peeked);
    getOutputData(out.first(out.size() - fromPeek), channel);
    for (std::size_t i = 0; i < fromPeek; ++i)
        out[out.size() - fromPeek + i] =
            peek_[(peeked - fromPeek + i) * kOutputChannels + static_cast<std::size_t>(channel)];
}

Subscription AudioMixer::addTap(Tap tap) {
    std::lock_guard lock(taps_->mutex);
    const int id = ++taps_->lastId;
    taps_->byId[id] = std::move(tap);
    // The weak pointer lets a subscription outlive the mixer; ending it then does nothing.
    return Subscription([weak = std::weak_ptr<Taps>(taps_), id] {
        if (auto taps = weak.lock()) {
            std::lock_guard lock(taps->mutex);
            taps->byId.erase(id);
        }
    });
}

void AudioMixer::registerVoice(const std::shared_ptr<AudioVoice>& voice) {
    AudioState& a = AudioState::current();
    std::lock_guard lock(a.voiceMutex);
    // A voice listed twice would be added twice per block and run through its clip at double pace.
    if (std::find(a.voices.begin(), a.voices.end(), voice) == a.voices.end()) a.voices.push_back(voice);
}

void AudioMixer::unregisterVoice(const std::shared_ptr<AudioVoice>& voice) {
    AudioState& a = AudioState::current();
    // Waits for a block being mixed, so no mix uses the voice once this returns.
    std::lock_guard lock(a.voiceMutex);
    std::erase(a.voices, voice);
}

}  // namespace eng
