#pragma once
// Decoding a whole audio file (MP3, or anything else FFmpeg reads) into interleaved float
// samples at a chosen rate and channel count, converted with libswresample.
//
// The file is outside input: a file that cannot be opened, has no audio stream, yields no
// samples, or would decode to more than kMaxDecodedSeconds is a MediaError. Damaged packets in
// the middle of a stream are skipped (MP3 players do the same) and counted.
// Safe to call from several threads at once.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/MediaError.h"

namespace platform {

inline constexpr double kMaxDecodedSeconds = 15 * 60;

struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, frames() * channels values
    int skippedPackets = 0;      // damaged packets that were left out
    std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
};

// Throws MediaError; std::invalid_argument for a rate or channel count out of range (1..8
// channels, 8,000..192,000 Hz).
DecodedAudio decodeAudioFile(const std::filesystem::path& file, int sampleRate, int channels);

}  // namespace platform
