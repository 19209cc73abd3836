#pragma once
// The audio output's format and its clock, as the rest of the engine and the app read them.
// The mixer (AudioMixer) sets the format when it is created and advances the clock as it mixes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/EngineContext.h"

namespace eng {

class AudioMixer;
struct AudioVoice;

// The speaker modes by number; the recorder takes the number itself as its channel count.
enum class SpeakerMode { Mono = 1, Stereo = 2, Quad = 3, Surround = 4, Mode5point1 = 5, Mode7point1 = 6 };

inline int channelCountOf(SpeakerMode mode) {
    switch (mode) {
    case SpeakerMode::Mono: return 1;
    case SpeakerMode::Stereo: return 2;
    case SpeakerMode::Quad: return 4;
    case SpeakerMode::Surround: return 5;
    case SpeakerMode::Mode5point1: return 6;
    case SpeakerMode::Mode7point1: return 8;
    }
    return 2;
}

inline constexpr int kDefaultAudioSampleRate = 44100;

// The audio state of one engine context. The mixing thread reaches it through the mixer, which
// holds on to its context's state (the context outlives the mixer); the rest reach the current
// context's. The clock, the format and the master volume are atomics; the voices are guarded by
// voiceMutex.
struct AudioState {
    std::atomic<int> rate{kDefaultAudioSampleRate};
    std::atomic<std::int64_t> dspFrames{0};
    std::atomic<float> volume{1.0f};
    AudioMixer* mixer = nullptr;  // the running mixer (main thread)
    std::mutex voiceMutex;
    std::vector<std::shared_ptr<AudioVoice>> voices;

    static AudioState& current() { return EngineContext::currentState<AudioState>(); }
};

class AudioSettings {
public:
    static constexpr int kDefaultSampleRate = kDefaultAudioSampleRate;

    static int outputSampleRate() { return AudioState::current().rate.load(std::memory_order_relaxed); }
    static SpeakerMode speakerMode() { return SpeakerMode::Stereo; }
    // Seconds of audio mixed since the mixer started: the audio clock that scheduled starts and
    // ends are given on. It moves in whole samples, with the engine's clock headless.
    static double dspTime() {
        AudioState& a = AudioState::current();
        const auto frames = static_cast<double>(a.dspFrames.load(std::memory_order_acquire));
        return frames / a.rate.load(std::memory_order_relaxed);
    }
    static std::int64_t dspFrames() { return AudioState::current().dspFrames.load(std::memory_order_acquire); }
};

}  // namespace eng
