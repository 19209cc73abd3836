#pragma once
// The audio mixer: adds up every playing AudioSource into the stereo output, advances the
// audio clock (AudioSettings::dspTime) and keeps the recent output for the spectrum and for
// the recorder's audio input.
//
// Who pulls it depends on the engine's clock:
// - virtual clock (headless): the engine's per-frame audio step mixes exactly the samples that
//   the frame's time covers, 1/fps × rate, carrying the fractional remainder (frame n ends at
//   sample floor(n × rate / fps)), so no sample is lost or doubled and runs are repeatable;
// - real clock (window): SDL's audio callback pulls it at the sound card's pace. Without a
//   usable device it falls back to mixing the frame's real elapsed time in the audio step.
//
// One mixer runs at a time (current()); the app creates it right after the engine.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/media/AudioSettings.h"
#include "engine/Subscription.h"
#include "platform/SpectrumAnalyzer.h"

namespace platform {
class AudioOutput;
}

namespace eng {

class Engine;
class AudioClip;

// What a source shares with the mixer. Guarded by AudioMixer::voiceMutex().
struct AudioVoice {
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool playing = false;
    bool paused = false;
    double position = 0;             // in sample frames of the clip
    std::int64_t scheduledEnd = -1;  // output frame (dspTime × rate) at which it stops; -1: none
};

struct AudioMixerOptions {
    int sampleRate = AudioSettings::kDefaultSampleRate;
    // Real clock only: try SDL's output device (false: always mix on the frame loop).
    bool useDevice = true;
};

class AudioMixer {
public:
    static constexpr int kOutputChannels = 2;  // speaker mode stereo

    // Hooks itself into the engine's frame loop. Throws std::logic_error if a mixer exists.
    explicit AudioMixer(Engine& engine, AudioMixerOptions options = {});
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    static AudioMixer* current() { return AudioState::current().mixer; }
    int sampleRate() const { return rate_; }
    bool usesDevice() const { return output_ != nullptr; }

    // Mixes the next out.size() / 2 frames into `out` (interleaved stereo) and advances the
    // clock. Called by the frame loop or the device; public for tests and tools.
    void mix(std::span<float> out);

    // The magnitude spectrum of the most recent output of one channel (0 left, 1 right), in
    // out.size() bands; see platform::SpectrumAnalyzer for the bands and their scale. A band
    // count that is not a power of two from 64 to 8192, or a channel other than 0 or 1, is
    // logged and reads as zeros. The spectrum covers at least the last frame's span of samples
    // (1/fps): where that is longer than one analysis block (2 × bands samples), it is the mean of
    // the blocks' magnitudes, half a block apart, the newest ending on the newest sample.
    // On the frame clock (no device) a frame's sound is mixed after its updates; asked during a
    // frame before that, the spectrum includes the sound this frame is about to make (the playing
    // voices mixed ahead on copies), so what reacts to it is drawn in the frame whose sound it
    // is, in the window and in a recording alike.
    void getSpectrumData(std::span<float> out, int channel, platform::SpectrumWindow window);
    // The most recent out.size() output samples of one channel, oldest first.
    void getOutputData(std::span<float> out, int channel);

    // Taps receive every mixed block (interleaved stereo) and the output frame it starts at,
    // on the thread that mixes (the main thread headless, SDL's audio thread in the window).
    // A tap is registered while its subscription is held; once the subscription is ended no call
    // of the tap is running (ending it waits for a mix in progress).
    using Tap = std::function<void(std::span<const float> block, std::int64_t firstFrame)>;
    [[nodiscard]] Subscription addTap(Tap tap);

    // The sources' voices; any thread that touches a registered voice holds voiceMutex().
    static std::mutex& voiceMutex() { return AudioState::current().voiceMutex; }
    static void registerVoice(const std::shared_ptr<AudioVoice>& voice);
    static void unregisterVoice(const std::shared_ptr<AudioVoice>& voice);

private:
    void frameStep();
    // The output frame that this frame's step mixes up to.
    std::int64_t dueThisFrame() const;
    // Output frames this frame's step has yet to mix (0 with a device or once it has run).
    std::int64_t pendingFrames() const;
    // The last out.size() samples of one channel once this frame's pending sound is mixed.
    void latestOutput(std::span<float> out, int channel);
    void mixVoices(std::span<float> out, std::int64_t firstFrame);
    void mixVoice(AudioVoice& v, std::span<float> out, std::int64_t firstFrame) const;
    void remember(std::span<const float> block);

    Engine& engine_;
    AudioState& audio_;  // its context's, also from the mixing thread
    int rate_;
    bool virtualClock_;
    double frameRate_;
    std::uint64_t framesPulled_ = 0;  // engine frames mixed (virtual clock)
    double realSeconds_ = 0;          // real time to mix (window without a device)
    std::uint64_t mixedInFrame_;      // the engine frame whose step mixed last
    std::vector<float> peek_;         // this frame's pending sound, mixed ahead (interleaved stereo)
    std::uint64_t peekFrame_ = 0;     // the engine frame and output frame peek_ was mixed for
    std::int64_t peekFirst_ = -1;
    std::vector<float> scratch_;

    struct Taps {
        std::mutex mutex;
        std::map<int, Tap> byId;
        int lastId = 0;
    };
    std::shared_ptr<Taps> taps_ = std::make_shared<Taps>();  // shared weakly with the taps' subscriptions

    // The last kHistory samples of each output channel, a ring written by mix().
    static constexpr std::size_t kHistory = 2 * platform::SpectrumAnalyzer::kMaxBands;
    std::mutex historyMutex_;
    std::vector<float> history_[kOutputChannels];
    std::size_t historyHead_ = 0;  // next write position
    std::vector<float> block_;     // main thread: samples handed to the analyzers
    std::vector<float> bandSum_;   // main thread: the spectrum's blocks added up
    std::map<std::pair<int, platform::SpectrumWindow>, std::unique_ptr<platform::SpectrumAnalyzer>> analyzers_;

    std::unique_ptr<platform::AudioOutput> output_;
};

}  // namespace eng
