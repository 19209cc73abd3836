#pragma once
// The sound card: SDL2's default output device, playing interleaved float samples that a pull
// callback supplies from SDL's audio thread. The callback must fill every value it is given.

#include <functional>

namespace platform {

class AudioOutput {
public:
    using Pull = std::function<void(float* interleaved, int frames)>;

    // Opens and starts the device at exactly this rate and channel count (SDL converts if the
    // hardware differs). Throws std::runtime_error when there is no usable device.
    AudioOutput(int sampleRate, int channels, Pull pull);
    // Stops the device; the callback has returned for good when this returns.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }

private:
    static void callback(void* self, unsigned char* stream, int bytes);
    int rate_, channels_;
    Pull pull_;
    unsigned device_ = 0;
};

}  // namespace platform
