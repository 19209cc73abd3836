/*
 * Mixes notes and kicks by adding samples onto what the PCM already holds, the same value in both
 * channels. Overlapping sounds can therefore exceed full scale, which is why limit() belongs after
 * the last of them.
 */
#include "tools/ToneSynth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tools {

namespace {

constexpr double kPi = 3.14159265358979;

void addBoth(std::vector<float>& pcm, std::size_t frame, double v) {
    pcm[frame * 2] += static_cast<float>(v);
    pcm[frame * 2 + 1] += static_cast<float>(v);
}

}  // namespace

void ToneSynth::addNote(std::vector<float>& pcm, double start, double length, double hz, float gain,
                        const Voice& voice) {
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    // The bound tests the right channel's index, the higher of the two, so neither write passes
    // the end.
    for (std::size_t i = 0; i < count && (first + i) * 2 + 1 < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::min(1.0, t / voice.attack) *
                           std::max(0.0, std::min(1.0, (length - t) / voice.release)) * std::exp(-voice.decay * t);
        addBoth(pcm, first + i,
                gain * env *
                    (std::sin(2 * kPi * hz * t) + voice.overtoneGain * std::sin(2 * kPi * voice.overtone * hz * t)));
    }
}

void ToneSynth::addKick(std::vector<float>& pcm, double start, const Kick& kick) {
    const auto first = static_cast<std::size_t>(start * kRate);
    double phase = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kick.seconds * kRate) && (first + i) * 2 + 1 < pcm.size();
         ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase is summed step by step because the frequency changes: with lowHz 50 and
        // sweepHz 100 it starts at 150 Hz and falls towards 50.
        phase += 2 * kPi * (kick.lowHz + kick.sweepHz * std::exp(-t * kick.sweepRate)) / kRate;
        addBoth(pcm, first + i, kick.gain * std::exp(-t * kick.decay) * std::sin(phase));
    }
}

void ToneSynth::limit(std::vector<float>& pcm, float ceiling) {
    float peak = 0;
    for (float s : pcm) peak = std::max(peak, std::fabs(s));
    if (peak > ceiling)
        for (float& s : pcm) s *= ceiling / peak;
}

double ToneSynth::noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace tools
