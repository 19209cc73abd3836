#pragma once
// The audio output's format and its clock, as the rest of the engine and the app read them.
// The mixer (AudioMixer) sets the format when it is created and advances the clock as it mixes.

#include <atomic>
#include <cstdint>

namespace eng {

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

class AudioSettings {
public:
    static constexpr int kDefaultSampleRate = 44100;

    static int outputSampleRate() { return rate_.load(std::memory_order_relaxed); }
    static SpeakerMode speakerMode() { return SpeakerMode::Stereo; }
    // Seconds of audio mixed since the mixer started: the audio clock that scheduled starts and
    // ends are given on. It moves in whole samples, with the engine's clock headless.
    static double dspTime() {
        return static_cast<double>(dspFrames_.load(std::memory_order_acquire)) / outputSampleRate();
    }
    static std::int64_t dspFrames() { return dspFrames_.load(std::memory_order_acquire); }

private:
    friend class AudioMixer;
    static inline std::atomic<int> rate_{kDefaultSampleRate};
    static inline std::atomic<std::int64_t> dspFrames_{0};
};

}  // namespace eng
