#pragma once
// A piece of sound in memory: interleaved float samples (frame after frame, the channels of one
// frame side by side), with a name, a channel count and a sample rate. Clips come from audio
// files (AudioClipRequest) or are created empty and filled by samples (Create, SetData).
//
// Offsets and lengths in "samples" count sample frames (one value per channel), as the app's
// sub-clip arithmetic expects; the data spans of GetData/SetData hold interleaved values.
// A clip may be read by the audio thread while the main thread writes it: both take its lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace eng {

class AudioClip {
public:
    // An empty (silent) clip. Throws std::invalid_argument for a negative length, channels
    // outside 1..8 or a frequency outside 1,000..192,000 Hz. `stream` is accepted for the
    // callers that pass it; clips are always held whole in memory.
    static std::shared_ptr<AudioClip> create(std::string name, std::int64_t lengthSamples, int channels, int frequency,
                                             bool stream = false);
    // A clip that takes over already interleaved samples (a decoded file).
    static std::shared_ptr<AudioClip> fromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                  int frequency);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::int64_t samples() const { return frames_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Seconds: samples / frequency.
    float length() const { return static_cast<float>(static_cast<double>(frames_) / frequency_); }

    // Copies data.size() values starting at sample frame `offsetSamples`; values past the
    // clip's end read as silence. False (and nothing copied) for an offset outside the clip.
    bool getData(std::span<float> data, std::int64_t offsetSamples) const;
    // Writes data.size() values starting at sample frame `offsetSamples`; values that would
    // go past the clip's end are dropped. False (nothing written) for an offset outside the clip.
    bool setData(std::span<const float> data, std::int64_t offsetSamples);

    // Frees the samples now; the clip then reads as empty (length 0).
    void destroy();

    // For the mixer: runs fn(samples, frames) under the clip's lock.
    template <class Fn>
    void withSamples(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        fn(std::span<const float>(data_), frames_);
    }

private:
    AudioClip(std::string name, std::vector<float> data, int channels, int frequency);

    std::string name_;
    int channels_;
    int frequency_;
    std::int64_t frames_;
    mutable std::mutex mutex_;
    std::vector<float> data_;
};

}  // namespace eng
