#pragma once
// Measures of a finished video taken from outside: its frames and sound are decoded by the
// ffmpeg and ffprobe commands and judged here with plain arithmetic, so they say what a viewer
// gets and nothing of the app takes part. Self-contained (the standard library, nlohmann::json
// and the two commands), for any test that judges an MP4.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace videomeasure {

namespace fs = std::filesystem;

// A path in single quotes for the shell.
inline std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command and returns its standard output; throws when it fails.
inline std::string run(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string out;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("command failed: " + command);
    return out;
}

// What ffprobe says of a file: format and streams.
inline nlohmann::json probe(const fs::path& file) {
    return nlohmann::json::parse(run("ffprobe -v error -show_format -show_streams -of json " + quoted(file)));
}

// The first stream of that type ("video", "audio"); an empty object when there is none.
inline nlohmann::json streamOf(const nlohmann::json& probed, const std::string& type) {
    for (const auto& s : probed.value("streams", nlohmann::json::array()))
        if (s.value("codec_type", "") == type) return s;
    return nlohmann::json::object();
}

// The video stream's frame rate ("30/1" -> 30); 0 when unknown.
inline double frameRateOf(const nlohmann::json& videoStream) {
    const std::string rate = videoStream.value("r_frame_rate", "0/1");
    const auto slash = rate.find('/');
    const double num = std::stod(rate.substr(0, slash)),
                 den = slash == std::string::npos ? 1.0 : std::stod(rate.substr(slash + 1));
    return den > 0 ? num / den : 0;
}

// Decoded frames, all of one size, `channels` bytes a pixel, one after the other.
struct Frames {
    int width = 0, height = 0, channels = 1;
    double fps = 0;
    std::string bytes;

    std::size_t frameBytes() const { return static_cast<std::size_t>(width) * height * channels; }
    std::size_t count() const { return frameBytes() ? bytes.size() / frameBytes() : 0; }
    const unsigned char* frame(std::size_t i) const {
        return reinterpret_cast<const unsigned char*>(bytes.data()) + i * frameBytes();
    }
};

// The frames scaled to width x height as grey ("gray") or RGB ("rgb24"), `fps` a second (0:
// every frame). `scaleOptions` go to the scale filter, e.g. the colour matrix to decode with.
inline Frames decodeFrames(const fs::path& video, int width, int height, const std::string& pixelFormat, double fps = 0,
                           const std::string& scaleOptions = "flags=area") {
    Frames out;
    out.width = width;
    out.height = height;
    out.channels = pixelFormat == "rgb24" ? 3 : 1;
    out.fps = fps > 0 ? fps : frameRateOf(streamOf(probe(video), "video"));
    std::string filters = fps > 0 ? "fps=" + std::to_string(fps) + "," : "";
    filters +=
        "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":" + scaleOptions + ",format=" + pixelFormat;
    out.bytes = run("ffmpeg -nostdin -loglevel error -i " + quoted(video) + " -vf '" + filters +
                    "' -f rawvideo -pix_fmt " + pixelFormat + " -");
    return out;
}

// The sound as mono float samples at `rate`, through ffmpeg audio filters when given.
inline std::vector<float> decodeSound(const fs::path& file, int rate, const std::string& filters = "") {
    const std::string raw =
        run("ffmpeg -nostdin -loglevel error -i " + quoted(file) + " -vn" +
            (filters.empty() ? "" : " -af '" + filters + "'") + " -f f32le -ac 1 -ar " + std::to_string(rate) + " -");
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

// Pearson's r of two series over their common length; 0 when either does not vary.
inline double pearson(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 2) return 0;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 1e-12 && bb > 1e-12 ? ab / std::sqrt(aa * bb) : 0;
}

// --- Motion on the beat -------------------------------------------------------------------------

// On-screen motion per frame: the mean absolute difference of each grey frame from the one
// before, in grey levels (the first frame has none: 0).
inline std::vector<double> motionPerFrame(const Frames& grey) {
    std::vector<double> motion(grey.count(), 0.0);
    const std::size_t n = grey.frameBytes();
    for (std::size_t f = 1; f < grey.count(); ++f) {
        const unsigned char *a = grey.frame(f - 1), *b = grey.frame(f);
        long sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += std::abs(int(a[i]) - int(b[i]));
        motion[f] = static_cast<double>(sum) / static_cast<double>(n);
    }
    return motion;
}

// The loudness (RMS) of the sound's low band, `lowHz` to `highHz`, over each video frame's time:
// element i covers [i / fps, (i + 1) / fps). Two filter sections a side make the band's edges
// steep enough that a melody above it does not leak in.
inline std::vector<double> lowBandLoudnessPerFrame(const fs::path& video, double fps, int lowHz = 20,
                                                   int highHz = 150) {
    constexpr int kSamplesPerFrame = 200;
    const int rate = static_cast<int>(std::lround(fps * kSamplesPerFrame));
    const std::string band = "highpass=f=" + std::to_string(lowHz) + ",highpass=f=" + std::to_string(lowHz) +
                             ",lowpass=f=" + std::to_string(highHz) + ",lowpass=f=" + std::to_string(highHz);
    const std::vector<float> s = decodeSound(video, rate, band);
    std::vector<double> loudness;
    for (std::size_t at = 0; at + kSamplesPerFrame <= s.size(); at += kSamplesPerFrame) {
        double sum = 0;
        for (std::size_t i = at; i < at + kSamplesPerFrame; ++i) sum += double(s[i]) * s[i];
        loudness.push_back(std::sqrt(sum / kSamplesPerFrame));
    }
    return loudness;
}

// The rises of a loudness series: the positive part of its change from the element before.
inline std::vector<double> rises(const std::vector<double>& loudness) {
    std::vector<double> out(loudness.size(), 0.0);
    for (std::size_t i = 1; i < loudness.size(); ++i) out[i] = std::max(0.0, loudness[i] - loudness[i - 1]);
    return out;
}

struct BeatFollowing {
    double r = 0;       // Pearson's r of motion and the low band's rises, at the best lag
    int lagFrames = 0;  // how many frames the motion trails the sound by
    std::size_t frames = 0;
};

// How closely the picture's motion follows the kicks: r between the motion of each frame and the
// rise of the low band's loudness in it. The picture may trail the sound by one frame (a reaction
// drawn on the next frame is still seen with its kick), never lead it.
inline BeatFollowing beatFollowing(const fs::path& video) {
    const Frames grey = decodeFrames(video, 180, 320, "gray");
    const std::vector<double> motion = motionPerFrame(grey);
    const std::vector<double> rise = rises(lowBandLoudnessPerFrame(video, grey.fps));
    BeatFollowing best;
    best.frames = std::min(motion.size(), rise.size());
    best.r = -2;
    for (int lag = 0; lag <= 1; ++lag) {
        // Frame i + lag against the sound of frame i, leaving out the first frame (no motion).
        std::vector<double> m, s;
        for (std::size_t i = 1; i + lag < motion.size() && i < rise.size(); ++i) {
            m.push_back(motion[i + lag]);
            s.push_back(rise[i]);
        }
        const double r = pearson(m, s);
        if (r > best.r) best.r = r, best.lagFrames = lag;
    }
    return best;
}

// --- A disc's shape -----------------------------------------------------------------------------

// A disc found in a frame: a blob, dark on light or light on dark, that is whole (not touching
// the frame's edge, filling and spreading over its box as a filled ellipse does, centred in it).
struct Disc {
    double widthOverHeight = 0;  // from the blob's second moments: exact for an ellipse
    double area = 0;             // pixels
    double seconds = -1;         // when it was seen; -1: no disc in any frame
    bool found() const { return seconds >= 0; }
};

// The largest whole disc of one grey frame (area 0 when there is none).
inline Disc discInFrame(const unsigned char* grey, int width, int height) {
    Disc best;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<int> label(n);
    std::vector<std::size_t> stack;
    for (bool dark : {true, false}) {
        auto inside = [&](std::size_t i) { return dark ? grey[i] < 100 : grey[i] > 155; };
        std::fill(label.begin(), label.end(), 0);
        int next = 0;
        for (std::size_t seed = 0; seed < n; ++seed) {
            if (label[seed] || !inside(seed)) continue;
            ++next;
            label[seed] = next;
            stack.assign(1, seed);
            double count = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
            int minX = width, maxX = -1, minY = height, maxY = -1;
            while (!stack.empty()) {
                const std::size_t i = stack.back();
                stack.pop_back();
                const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
                count += 1, sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y;
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
                const std::size_t around[4] = {x > 0 ? i - 1 : i, x + 1 < width ? i + 1 : i, y > 0 ? i - width : i,
                                               y + 1 < height ? i + width : i};
                for (std::size_t j : around)
                    if (!label[j] && inside(j)) label[j] = next, stack.push_back(j);
            }
            if (count < 0.004 * static_cast<double>(n)) continue;
            if (minX == 0 || minY == 0 || maxX == width - 1 || maxY == height - 1) continue;
            const double boxW = maxX - minX + 1, boxH = maxY - minY + 1;
            const double fill = count / (boxW * boxH);
            const double cx = sx / count, cy = sy / count;
            const bool centred =
                std::abs(cx - (minX + maxX) / 2.0) <= 0.03 * boxW && std::abs(cy - (minY + maxY) / 2.0) <= 0.03 * boxH;
            // 0.66: a disc drawn in coarse square blocks fills its box less than a smooth one.
            if (fill < 0.66 || fill > 0.85 || !centred) continue;
            // A filled ellipse holds its centre and spreads as one does (a side's variance is a
            // sixteenth of its extent squared); a frame around a hole fills its box as much but
            // does neither.
            const std::size_t middle =
                static_cast<std::size_t>(std::lround(cy)) * width + static_cast<std::size_t>(std::lround(cx));
            if (label[middle] != next) continue;
            const double varX = sxx / count - cx * cx, varY = syy / count - cy * cy;
            if (varX <= 0 || varY <= 0 || std::abs(4 * std::sqrt(varX) / boxW - 1) > 0.06 ||
                std::abs(4 * std::sqrt(varY) / boxH - 1) > 0.06)
                continue;
            if (count > best.area) best = {std::sqrt(varX / varY), count, 0};
        }
    }
    return best;
}

// The largest whole disc over all frames: where the photo is seen at its fullest.
inline Disc largestDisc(const Frames& grey) {
    Disc best;
    for (std::size_t f = 0; f < grey.count(); ++f) {
        Disc d = discInFrame(grey.frame(f), grey.width, grey.height);
        if (d.area > best.area) best = d, best.seconds = static_cast<double>(f) / grey.fps;
    }
    return best;
}

// --- Colours ------------------------------------------------------------------------------------

struct Rgb {
    int r = 0, g = 0, b = 0;
};
inline std::string toString(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The scale filter's options that decode a stream as a viewer does: by its colour tags, and an
// untagged high-definition stream as BT.709 limited range (what browsers assume).
inline std::string viewerDecoding(const nlohmann::json& videoStream) {
    const std::string space = videoStream.value("color_space", "");
    std::string matrix = "bt709";
    if (space == "smpte170m" || space == "bt470bg") matrix = "bt601";
    if (space == "bt2020nc" || space == "bt2020c") matrix = "bt2020";
    const std::string range = videoStream.value("color_range", "") == "pc" ? "pc" : "tv";
    return "flags=area:in_color_matrix=" + matrix + ":in_range=" + range + ":out_range=pc";
}

// How a pure colour (each channel 0 or 255) comes out of the decoded frames: the median of the
// pixels meant as it (each channel on the same side of the middle, far from it) in the frame
// where it shows clearest among those that hold many of them, and how many there are there.
struct ColourSeen {
    Rgb wanted;
    Rgb median;
    double share = 0;  // of that frame's pixels
    int worstLevels() const {
        return std::max({std::abs(median.r - wanted.r), std::abs(median.g - wanted.g), std::abs(median.b - wanted.b)});
    }
};

inline ColourSeen pureColourIn(const Frames& rgb, Rgb wanted) {
    const int want[3] = {wanted.r, wanted.g, wanted.b};
    const std::size_t pixels = static_cast<std::size_t>(rgb.width) * rgb.height;
    std::vector<ColourSeen> perFrame;
    for (std::size_t f = 0; f < rgb.count(); ++f) {
        const unsigned char* p = rgb.frame(f);
        std::vector<int> channel[3];
        for (std::size_t i = 0; i < pixels; ++i) {
            bool meant = true;
            for (int c = 0; c < 3 && meant; ++c) meant = want[c] ? p[3 * i + c] > 150 : p[3 * i + c] < 100;
            // A white pixel of a tinted picture is not white meant: its channels stay together.
            if (meant && want[0] && want[1] && want[2])
                meant = std::max({p[3 * i], p[3 * i + 1], p[3 * i + 2]}) -
                            std::min({p[3 * i], p[3 * i + 1], p[3 * i + 2]}) <
                        40;
            if (meant)
                for (int c = 0; c < 3; ++c) channel[c].push_back(p[3 * i + c]);
        }
        ColourSeen seen;
        seen.wanted = wanted;
        seen.share = static_cast<double>(channel[0].size()) / static_cast<double>(pixels);
        if (channel[0].empty()) continue;
        int median[3];
        for (int c = 0; c < 3; ++c) {
            auto mid = channel[c].begin() + static_cast<long>(channel[c].size() / 2);
            std::nth_element(channel[c].begin(), mid, channel[c].end());
            median[c] = *mid;
        }
        seen.median = {median[0], median[1], median[2]};
        perFrame.push_back(seen);
    }
    // A tint that comes and goes with the beat lies over the colour in some frames: the colour is
    // judged where it shows clearest, among the frames that hold at least half of its widest show.
    ColourSeen best;
    best.wanted = wanted;
    double widest = 0;
    for (const ColourSeen& seen : perFrame) widest = std::max(widest, seen.share);
    bool found = false;
    for (const ColourSeen& seen : perFrame)
        if (seen.share >= widest / 2 && (!found || seen.worstLevels() < best.worstLevels())) best = seen, found = true;
    return best;
}

// --- Comparing two videos -----------------------------------------------------------------------

// The share of samples of the common frames that differ by more than `levels`.
inline double changedShare(const Frames& a, const Frames& b, int levels) {
    const std::size_t frames = std::min(a.count(), b.count());
    if (frames == 0 || a.frameBytes() != b.frameBytes()) return 0;
    std::size_t changed = 0;
    const std::size_t n = frames * a.frameBytes();
    const auto* pa = reinterpret_cast<const unsigned char*>(a.bytes.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.bytes.data());
    for (std::size_t i = 0; i < n; ++i) changed += std::abs(int(pa[i]) - int(pb[i])) > levels;
    return static_cast<double>(changed) / static_cast<double>(n);
}

// Where `track` best matches `reference` (the lag, in samples, at which track[i + lag] goes with
// reference[i], within +-range) over the reference's first `count` samples, and the normalised
// correlation there (1: the same sound).
struct SoundMatch {
    long lag = 0;
    double correlation = 0;
};
inline SoundMatch bestMatch(const std::vector<float>& reference, const std::vector<float>& track, long range,
                            std::size_t count) {
    SoundMatch best{0, -2};
    for (long lag = -range; lag <= range; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = static_cast<std::size_t>(range); i < count && i < reference.size(); ++i) {
            const long j = static_cast<long>(i) + lag;
            if (j < 0 || static_cast<std::size_t>(j) >= track.size()) continue;
            const double a = reference[i], b = track[static_cast<std::size_t>(j)];
            ab += a * b, aa += a * a, bb += b * b;
        }
        const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best.correlation) best = {lag, c};
    }
    return best;
}

}  // namespace videomeasure
