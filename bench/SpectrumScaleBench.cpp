// The level that beat detection reads: band 0 of the Hamming spectrum of the mixed output
// (channel 0), read once per frame at 30 fps while music plays through the engine's mixer, at
// 128 bands (the beat probe's count) and 1024 bands (the visualiser's). Played: a full-scale
// 60 Hz tone at several start phases, and the four sample tunes exactly as `glimmora-content
// pack` synthesises them for the sample site (tools/SampleSitePacker, samples/content/site.json;
// the MP3 encoding leaves their low end as it is). Prints the figures that the scale's
// documentation quotes (platform/SpectrumAnalyzer.h), all as band 0 × 100:
// - the spread over each whole tune (10th, 50th, 90th percentile, maximum);
// - on the kicks: the peak within 120 ms after each beat's kick (median and lowest over beats);
// - between the kicks: readings in the second half of each beat, where only the melody and the
//   bass notes sound (median, 90th percentile);
// - the beats that a reactor with the default bias 1 and minimum gap 0.15 s detects, split into
//   those in the first half of a beat (a kick's rise and fall) and those in the second half.
// It asserts nothing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "engine/media/AudioListener.h"
#include "engine/media/AudioSource.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "tools/SampleSitePacker.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFps = 30;
constexpr double kPi = std::numbers::pi;
constexpr int kBandCounts[] = {128, 1024};

std::vector<float> tone60(double phase) {
    std::vector<float> s(static_cast<std::size_t>(4 * kRate) * 2);
    for (std::size_t i = 0; i < s.size() / 2; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<float>(std::sin(2 * kPi * 60 * static_cast<double>(i) / kRate + phase));
    return s;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Band 0 × 100, one reading a frame, for each band count; and the clip time at the end of the
// block that each reading analysed (the block holds the 2 × bands samples before it).
struct Levels {
    std::vector<double> end;
    std::vector<double> level[2];
};

Levels play(std::vector<float> samples, double seconds) {
    eng::EngineOptions options;
    options.paced = false;
    options.frameRate = kFps;
    eng::Engine engine(options);
    eng::AudioMixer mixer(engine);
    auto* source = engine.scene().createObject("music")->addComponent<eng::AudioSource>();
    source->setClip(eng::AudioClip::fromSamples("music", std::move(samples), 2, kRate));
    source->play();
    Levels levels;
    std::vector<float> spectrum;
    const int frames = static_cast<int>(seconds * kFps) - 1;
    for (int f = 1; f <= frames; ++f) {
        engine.runFrame();    // mixes the clip up to f / fps seconds
        if (f < 2) continue;  // the mixer's history is full from the second frame
        levels.end.push_back(f / kFps);
        for (int b = 0; b < 2; ++b) {
            spectrum.assign(static_cast<std::size_t>(kBandCounts[b]), 0.0f);
            eng::AudioListener::getSpectrumData(spectrum, 0, platform::SpectrumWindow::Hamming);
            levels.level[b].push_back(spectrum[0] * 100.0);
        }
    }
    return levels;
}

// AudioSyncer's detection: a beat when the level crosses the bias either way, at least
// timeStep seconds after the previous beat. Returns the indices of the readings that beat.
std::vector<std::size_t> detectedBeats(const std::vector<double>& level, double bias, double timeStep) {
    std::vector<std::size_t> beats;
    double previous = 0, timer = 0;
    for (std::size_t i = 0; i < level.size(); ++i) {
        const double v = level[i];
        const bool crossed = (previous > bias && v <= bias) || (previous <= bias && v > bias);
        if (crossed && timer > timeStep) beats.push_back(i), timer = 0;
        timer += 1 / kFps;
        previous = v;
    }
    return beats;
}

struct SampleTune {
    const char* name;
    tools::SampleSitePacker::Tune tune;
    double bpm;
    double kickSeconds;  // kicks on every beat from 0 until here
};

void report(const SampleTune& s) {
    const Levels l = play(s.tune.samples, s.tune.seconds());
    const double beat = 60 / s.bpm;
    const int kicks = static_cast<int>(std::ceil(s.kickSeconds / beat - 1e-9));
    std::printf("  %s (%.0f bpm, %d kicks, %.1f s):\n", s.name, s.bpm, kicks, s.tune.seconds());
    for (int b = 0; b < 2; ++b) {
        std::vector<double> song, between, peaks(static_cast<std::size_t>(kicks), 0.0);
        const double block = 2 * kBandCounts[b] / static_cast<double>(kRate);  // seconds of samples analysed
        auto sinceKick = [&](double t) { return t - std::floor(t / beat) * beat; };
        int betweenAbove = 0;
        for (std::size_t i = 0; i < l.end.size(); ++i) {
            const double end = l.end[i], middle = end - block / 2, v = l.level[b][i];
            if (middle < 0 || middle >= s.kickSeconds) continue;
            song.push_back(v);
            const auto k = static_cast<std::size_t>(middle / beat);
            if (sinceKick(middle) < 0.12 && k < peaks.size()) peaks[k] = std::max(peaks[k], v);
            // Between: the whole block lies in the second half of a beat.
            const double start = end - block;
            if (sinceKick(start) >= beat / 2 && std::floor(start / beat) == std::floor(end / beat))
                between.push_back(v), betweenAbove += v > 1;
        }
        // Detected beats whose block ends in the first half of a beat belong to its kick (its rise
        // and its fall); the others come from what sounds between the kicks.
        int withKicks = 0, betweenKicks = 0;
        for (std::size_t i : detectedBeats(l.level[b], 1.0, 0.15))
            (sinceKick(l.end[i]) < beat / 2 ? withKicks : betweenKicks)++;
        std::printf("    %4d bands: song p10 %6.2f  median %6.2f  p90 %6.2f  max %6.2f\n", kBandCounts[b],
                    percentile(song, 0.1), percentile(song, 0.5), percentile(song, 0.9), percentile(song, 1));
        std::printf(
            "                kick peaks median %6.2f  lowest %6.2f | between kicks median %5.2f  p90 %5.2f  above 1: "
            "%4.1f %%\n",
            percentile(peaks, 0.5), percentile(peaks, 0), percentile(between, 0.5), percentile(between, 0.9),
            100.0 * betweenAbove / static_cast<double>(std::max<std::size_t>(between.size(), 1)));
        std::printf("                beats detected (bias 1, 0.15 s apart): %d with the kicks, %d between them\n",
                    withKicks, betweenKicks);
    }
}

double kickSpan(const tools::SampleSitePacker::Tune& t) { return t.seconds() - 1.0; }  // the tunes end with 1 s of tail

}  // namespace

int main() {
    std::printf("band 0 x 100 of the Hamming spectrum, channel 0, 44,100 Hz, read once a frame at 30 fps\n");
    for (int b = 0; b < 2; ++b) {
        double low = 1e9, high = 0;
        for (double phase : {0.0, 0.7, 1.4, 2.1, 2.8}) {
            const Levels l = play(tone60(phase), 4);
            low = std::min(low, percentile(l.level[b], 0));
            high = std::max(high, percentile(l.level[b], 1));
        }
        std::printf("  full-scale 60 Hz sine, %4d bands: %.1f to %.1f\n", kBandCounts[b], low, high);
    }
    // As samples/content/site.json lists them (the progression tunes take seeds 1, 2, 3 in order).
    using tools::SampleSitePacker;
    std::vector<SampleTune> tunes;
    tunes.push_back({"happy_birthday", SampleSitePacker::birthdayTune(100, 2), 100, 0});
    tunes.push_back({"sunny_steps", SampleSitePacker::progressionTune(112, 60, 12, 1), 112, 0});
    tunes.push_back({"candle_waltz", SampleSitePacker::progressionTune(96, 57, 12, 2), 96, 0});
    tunes.push_back({"party_pop", SampleSitePacker::progressionTune(124, 62, 16, 3), 124, 0});
    for (auto& t : tunes) {
        t.kickSeconds = kickSpan(t.tune);
        report(t);
    }
    return 0;
}
