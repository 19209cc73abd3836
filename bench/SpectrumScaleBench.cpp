// The level that beat detection reads: band 0 of the 128-band Hamming spectrum of the mixed
// output, read once per frame at 30 fps while music plays through the engine's mixer, on a
// full-scale 60 Hz tone (at several start phases) and on a synthetic tune (a kick drum on every
// beat at 120 bpm, a bass line and a lead). Prints the figures that the scale's documentation
// quotes (platform/SpectrumAnalyzer.h) and how often the level crosses a bias of 1 (× 100).
// It asserts nothing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/AudioListener.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = std::numbers::pi;

std::vector<float> stereo(const std::vector<double>& mono) {
    std::vector<float> s(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) s[2 * i] = s[2 * i + 1] = static_cast<float>(mono[i]);
    return s;
}

std::vector<float> tone60(double phase) {
    std::vector<double> m(static_cast<std::size_t>(4 * kRate));
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = std::sin(2 * kPi * 60 * static_cast<double>(i) / kRate + phase);
    return stereo(m);
}

// -12 dBFS parts (0.25 each): a decaying 55 Hz kick with a pitch drop every 0.5 s, a bass
// line of eighth notes and a lead of sixteenth notes.
std::vector<float> tune() {
    std::vector<double> m(static_cast<std::size_t>(16 * kRate));
    const double bass[] = {55, 55, 65.4, 73.4, 55, 82.4, 73.4, 65.4};
    const double lead[] = {440, 523, 659, 587, 523, 494, 440, 392};
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double beat = std::fmod(t, 0.5);
        const double kick = std::exp(-beat * 18) * std::sin(2 * kPi * (55 + 90 * std::exp(-beat * 30)) * beat);
        const int eighth = static_cast<int>(t / 0.25) % 8;
        const double bassNote = std::sin(2 * kPi * bass[eighth] * t) * std::exp(-std::fmod(t, 0.25) * 6);
        const int sixteenth = static_cast<int>(t / 0.125) % 8;
        const double leadNote = std::sin(2 * kPi * lead[sixteenth] * t) * (0.6 + 0.4 * std::cos(2 * kPi * 5 * t));
        m[i] = 0.25 * kick + 0.25 * bassNote + 0.25 * leadNote;
    }
    return stereo(m);
}

struct Levels {
    std::vector<float> band0;  // one a frame
    float percentile(double p) const {
        auto s = band0;
        std::sort(s.begin(), s.end());
        return s[static_cast<std::size_t>(p * static_cast<double>(s.size() - 1))];
    }
    int crossings(float bias) const {
        int n = 0;
        for (std::size_t i = 1; i < band0.size(); ++i) n += (band0[i - 1] * 100 > bias) != (band0[i] * 100 > bias);
        return n;
    }
};

Levels play(std::vector<float> samples) {
    eng::EngineOptions options;
    options.paced = false;
    eng::Engine engine(options);
    eng::AudioMixer mixer(engine);
    auto* source = engine.scene().createObject("music")->AddComponent<eng::AudioSource>();
    const int frames = static_cast<int>(samples.size() / 2 * 30 / kRate) - 1;
    source->setClip(eng::AudioClip::FromSamples("music", std::move(samples), 2, kRate));
    source->Play();
    Levels levels;
    std::vector<float> spectrum(128);
    for (int i = 0; i < frames; ++i) {
        engine.runFrame();
        if (i < 2) continue;  // the history is full after the first frames
        eng::AudioListener::GetSpectrumData(spectrum, 0, platform::SpectrumWindow::Hamming);
        levels.band0.push_back(spectrum[0]);
    }
    return levels;
}

}  // namespace

int main() {
    std::printf("band 0 of 128 bands, Hamming, channel 0, 44,100 Hz, read once a frame at 30 fps\n");
    float low = 1e9f, high = 0;
    for (double phase : {0.0, 0.7, 1.4, 2.1, 2.8}) {
        const Levels l = play(tone60(phase));
        low = std::min(low, l.percentile(0));
        high = std::max(high, l.percentile(1));
    }
    std::printf("  full-scale 60 Hz sine: %.3f to %.3f (x 100: %.1f to %.1f)\n", low, high, low * 100, high * 100);
    const Levels t = play(tune());
    std::printf("  synthetic tune: p10 %.4f, median %.4f, p90 %.4f (x 100: %.2f, %.2f, %.2f)\n", t.percentile(0.1),
                t.percentile(0.5), t.percentile(0.9), t.percentile(0.1) * 100, t.percentile(0.5) * 100,
                t.percentile(0.9) * 100);
    std::printf("  crossings of bias 1 (x 100) in %zu frames of the tune (32 beats): %d\n", t.band0.size(), t.crossings(1.0f));
    return 0;
}
