#pragma once
// The packers' synthesised tunes: notes and kicks added into interleaved stereo PCM at 44.1 kHz.

#include <vector>

namespace tools {

class ToneSynth {
public:
    static constexpr int kRate = 44100;

    // How a note sounds: linear attack and release ramps (seconds), an exponential decay (per
    // second) and one overtone (a multiple of the note's frequency) at a gain of the note's.
    struct Voice {
        double attack, release, decay, overtone, overtoneGain;
    };
    // A kick: a sine sweeping down from lowHz + sweepHz towards lowHz (at sweepRate per second)
    // while its gain decays (per second), `seconds` long.
    struct Kick {
        double seconds, lowHz, sweepHz, sweepRate, gain, decay;
    };

    // Adds a note of `hz` from `start` for `length` seconds; what falls beyond the PCM is left out.
    static void addNote(std::vector<float>& pcm, double start, double length, double hz, float gain,
                        const Voice& voice);
    static void addKick(std::vector<float>& pcm, double start, const Kick& kick);
    // Scales the PCM down so that its peak is `ceiling`, when it is above it.
    static void limit(std::vector<float>& pcm, float ceiling);
    // The frequency of a MIDI note (69 is A at 440 Hz).
    static double noteHz(int midi);
};

}  // namespace tools
