#pragma once
// Magnitude spectrum of a block of samples (FFTW3, single precision), for the engine's
// spectrum of the mixed output.
//
// `bands` bands come from a real FFT of 2 × bands samples: band k covers k × rate / (2 × bands)
// Hz, band 0 is the lowest (around DC; at 44,100 Hz and 128 bands it spans 0 to 86 Hz).
//
// Scale: band k = |X[k]| / Σw, the FFT magnitude divided by the sum of the window's weights.
// A sine of amplitude A that falls on the centre of band k (k > 0) reads A / 2 whatever the
// window or the number of bands, so levels do not depend on either. Band 0 (around DC) takes in
// every tone whose frequency lies inside the window's main lobe: with Hamming, a tone of
// amplitude A reads up to 0.95 A at 45 Hz, 0.62 A at 131 Hz and 0.23 A at 220 Hz at 128 bands,
// depending on its phase in the block (at 1024 bands the lobe ends near 43 Hz).
//
// Beat thresholds are written for band 0 × 100 crossing about 1. Band 0 × 100 of the Hamming
// spectrum of channel 0 at 44,100 Hz, read once a frame at 30 fps from the mixer
// (bench/SpectrumScaleBench prints these):
//   - a full-scale 60 Hz sine: 27 to 90 at 128 bands as the block's phase moves; 0.0 to 0.1 at
//     1024 bands;
//   - the sample site's tunes (tools/SampleSitePacker: a kick sweeping from 110 to 45 Hz on
//     every beat, a melody from G4 up, and in the three "progression" tunes a bass note per bar
//     at 110 to 147 Hz), at 128 bands: each kick peaks at 10 to 42 (median over kicks 28);
//     between kicks the melody alone reads 0.01 (90th percentile 0.08), while the progression
//     tunes' bass notes read a median of 0.4 and a 90th percentile of 2.3 to 3.2, above 1 in
//     about 30 % of the readings between kicks. So a bias of 1 catches every kick, the melody
//     never, and the bass notes often: on those tunes the reactors see 0.6 to 0.8 extra beats
//     per kick. At 1024 bands the kicks peak at 0.05 to 3.5 (median over kicks 0.6 to 2.1) and
//     the readings between kicks stay at 0.03 or less (90th percentile);
//   - silence: 0.
// Those are single blocks. The mixer's spectrum (engine/media/AudioMixer.h) is the mean of the
// blocks over a frame's span of samples, which does not depend on a low tone's phase: there
// every kick of the sample tunes peaks at 16 or more (median over kicks 21 to 22) and the readings
// between kicks have a 90th percentile of 2.4 to 3.3 and stay below 6 (bench/SpectrumScaleBench).
//
// An analyzer is not shared between threads; several analyzers may run in parallel.

#include <span>
#include <stdexcept>
#include <vector>

namespace platform {

enum class SpectrumWindow { Rectangular, Triangle, Hamming, Hanning, Blackman, BlackmanHarris };

class SpectrumAnalyzer {
public:
    static constexpr int kMinBands = 64;
    static constexpr int kMaxBands = 8192;
    static bool validBandCount(int bands) {
        return bands >= kMinBands && bands <= kMaxBands && (bands & (bands - 1)) == 0;
    }

    // bands: a power of two from 64 to 8192, else std::invalid_argument.
    SpectrumAnalyzer(int bands, SpectrumWindow window);
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    int bands() const { return bands_; }
    int blockSize() const { return 2 * bands_; }
    SpectrumWindow window() const { return window_; }

    // samples: blockSize() values, oldest first; magnitudes: bands() values. Otherwise
    // std::invalid_argument.
    void analyze(std::span<const float> samples, std::span<float> magnitudes);

private:
    int bands_;
    SpectrumWindow window_;
    std::vector<float> weights_;
    float weightSum_ = 1;
    float* in_ = nullptr;   // fftwf_malloc'd, blockSize() values
    void* out_ = nullptr;   // fftwf_complex[bands + 1]
    void* plan_ = nullptr;  // fftwf_plan
};

}  // namespace platform
