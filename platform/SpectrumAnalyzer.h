#pragma once
// Magnitude spectrum of a block of samples (FFTW3, single precision), for the engine's
// spectrum of the mixed output.
//
// `bands` bands come from a real FFT of 2 × bands samples: band k covers k × rate / (2 × bands)
// Hz, band 0 is the lowest (around DC; at 44,100 Hz and 128 bands it spans 0 to 86 Hz).
//
// Scale: band k = |X[k]| / Σw, the FFT magnitude divided by the sum of the window's weights.
// A sine of amplitude A that falls on the centre of band k (k > 0) reads A / 2 whatever the
// window or the number of bands, so levels do not depend on either. Beat thresholds are written
// for band 0 × 100 crossing about 1. Band 0 of a 128-band Hamming spectrum at 44,100 Hz, read
// once a frame at 30 fps from the mixer (bench/SpectrumScaleBench prints these):
//   - a full-scale 60 Hz sine: 0.27 to 0.90 as the block's phase moves (× 100: 27 to 90);
//   - a synthetic tune at -12 dBFS per part (a 55 Hz kick drum on every beat at 120 bpm, a bass
//     line of eighth notes, a lead): 10th percentile 0.0096, median 0.060, 90th percentile
//     0.148 (× 100: 0.96, 6.0, 14.8); the level crosses a bias of 1 (× 100) about three times
//     per beat, which the reactors' minimum time between beats thins out;
//   - silence: 0.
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
    static bool validBandCount(int bands) { return bands >= kMinBands && bands <= kMaxBands && (bands & (bands - 1)) == 0; }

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
