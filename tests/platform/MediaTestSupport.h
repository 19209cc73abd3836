#pragma once
// Helpers for the media tests: making real audio files with the `ffmpeg` command, reading what
// `ffprobe` says about a file, and simple signal measures.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mediatest {

namespace fs = std::filesystem;

// Runs a shell command and returns its standard output; throws when it exits with an error.
inline std::string run(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("command failed: " + command);
    return out;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// An MP3 of a sine tone made by ffmpeg's LAME encoder.
inline fs::path makeToneMp3(const fs::path& file, double frequency, double seconds, int rate, int channels) {
    run("ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=" + std::to_string(frequency) +
        ":duration=" + std::to_string(seconds) + ":sample_rate=" + std::to_string(rate) + " -ac " +
        std::to_string(channels) + " -c:a libmp3lame -b:a 128k " + quoted(file));
    return file;
}

// ffprobe's view of a file: format and streams.
inline nlohmann::json probe(const fs::path& file) {
    return nlohmann::json::parse(run("ffprobe -v error -show_format -show_streams -of json " + quoted(file)));
}

// Decodes a file's audio with ffmpeg to interleaved float samples.
inline std::vector<float> decodeWithFfmpeg(const fs::path& file, int rate, int channels) {
    const std::string raw = run("ffmpeg -nostdin -loglevel error -i " + quoted(file) + " -f f32le -ac " +
                                std::to_string(channels) + " -ar " + std::to_string(rate) + " -");
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

// Interleaved stereo sine, amplitude `amplitude`.
inline std::vector<float> stereoSine(double frequency, double seconds, int rate, float amplitude) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
        s[2 * i] = s[2 * i + 1] = v;
    }
    return s;
}

inline double rms(const std::vector<float>& s, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace mediatest
