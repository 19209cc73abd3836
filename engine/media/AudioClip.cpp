/*
 * Builds clips and copies samples in and out of them. Both factories check their arguments before
 * calling the constructor, which divides by the channel count. Offsets arrive in frames and are
 * multiplied by the channel count to index the interleaved data. Copying and destroying take the
 * clip's lock, so the frame count and the samples change together for whoever reads under it.
 */
#include "engine/media/AudioClip.h"

#include <algorithm>
#include <stdexcept>

namespace eng {

namespace {
void checkFormat(int channels, int frequency) {
    if (channels < 1 || channels > 8) throw std::invalid_argument("an audio clip has 1 to 8 channels");
    if (frequency < 1000 || frequency > 192000) throw std::invalid_argument("audio clip frequency out of range");
}
}  // namespace

// frames_ is declared before data_, so the size is read before the vector is moved from.
AudioClip::AudioClip(std::string name, std::vector<float> data, int channels, int frequency)
    : name_(std::move(name)),
      channels_(channels),
      frequency_(frequency),
      frames_(static_cast<std::int64_t>(data.size()) / channels),
      data_(std::move(data)) {}

std::shared_ptr<AudioClip> AudioClip::create(std::string name, std::int64_t lengthSamples, int channels, int frequency,
                                             bool /*stream*/) {
    checkFormat(channels, frequency);
    if (lengthSamples < 0) throw std::invalid_argument("an audio clip cannot have a negative length");
    std::vector<float> silence(static_cast<std::size_t>(lengthSamples) * channels, 0.0f);
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), std::move(silence), channels, frequency));
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                  int frequency) {
    checkFormat(channels, frequency);
    if (interleaved.size() % static_cast<std::size_t>(channels) != 0)
        throw std::invalid_argument("interleaved samples must hold whole frames");
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), std::move(interleaved), channels, frequency));
}

// With 2 channels, 100 frames, offset 98 and a span of 8, start is 196, so 4 values are copied and
// 4 become zero. An offset equal to the length is accepted and gives silence.
bool AudioClip::getData(std::span<float> data, std::int64_t offsetSamples) const {
    std::lock_guard lock(mutex_);
    if (offsetSamples < 0 || offsetSamples > frames_) return false;
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * channels_;
    const std::size_t n = std::min(data.size(), data_.size() - start);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), n, data.begin());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(n), data.end(), 0.0f);
    return true;
}

// The clip never grows here: n is cut to the room left after start.
bool AudioClip::setData(std::span<const float> data, std::int64_t offsetSamples) {
    std::lock_guard lock(mutex_);
    if (offsetSamples < 0 || offsetSamples > frames_) return false;
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * channels_;
    const std::size_t n = std::min(data.size(), data_.size() - start);
    std::copy_n(data.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

void AudioClip::destroy() {
    std::lock_guard lock(mutex_);
    // Clearing alone would keep the capacity, hence the shrink request after it.
    data_.clear();
    data_.shrink_to_fit();
    frames_ = 0;
}

}  // namespace eng
