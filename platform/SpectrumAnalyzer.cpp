/*
 * Turns a block of samples into band magnitudes with an FFTW plan made once and reused. The
 * constructor computes the window weights and their sum, allocates both buffers and binds the plan
 * to them; analyze() then only weights, transforms and scales. Because each call overwrites those
 * buffers, calls on one analyzer must not overlap. Creating and destroying plans goes through one
 * process-wide lock, which analyze() does not take.
 */
#include "platform/SpectrumAnalyzer.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include <fftw3.h>

namespace platform {

namespace {

// FFTW's planner is not thread-safe; execution of distinct plans is.
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

std::vector<float> windowWeights(SpectrumWindow window, int n) {
    std::vector<float> w(static_cast<std::size_t>(n));
    const double pi = std::numbers::pi;
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the last sample at exactly 1, so the window is symmetric: Hamming
        // gives 0.54 - 0.46 = 0.08 at both ends. The smallest block is 128, so the divisor is
        // never zero.
        const double x = static_cast<double>(i) / (n - 1);  // 0..1 across the block
        double v = 1;
        switch (window) {
        case SpectrumWindow::Rectangular: v = 1; break;
        case SpectrumWindow::Triangle: v = 1 - std::abs(2 * x - 1); break;
        case SpectrumWindow::Hamming: v = 0.54 - 0.46 * std::cos(2 * pi * x); break;
        case SpectrumWindow::Hanning: v = 0.5 - 0.5 * std::cos(2 * pi * x); break;
        case SpectrumWindow::Blackman: v = 0.42 - 0.5 * std::cos(2 * pi * x) + 0.08 * std::cos(4 * pi * x); break;
        case SpectrumWindow::BlackmanHarris:
            v = 0.35875 - 0.48829 * std::cos(2 * pi * x) + 0.14128 * std::cos(4 * pi * x) -
                0.01168 * std::cos(6 * pi * x);
            break;
        }
        w[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    return w;
}

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer(int bands, SpectrumWindow window) : bands_(bands), window_(window) {
    if (!validBandCount(bands)) throw std::invalid_argument("spectrum bands must be a power of two from 64 to 8192");
    const int n = blockSize();
    weights_ = windowWeights(window, n);
    double sum = 0;
    for (float w : weights_) sum += w;
    weightSum_ = static_cast<float>(sum);

    std::lock_guard lock(plannerMutex());
    in_ = fftwf_alloc_real(static_cast<std::size_t>(n));
    // A real transform of n samples yields n / 2 + 1 complex values, here bands + 1.
    auto* out = fftwf_alloc_complex(static_cast<std::size_t>(bands + 1));
    out_ = out;
    if (!in_ || !out) throw std::bad_alloc();
    plan_ = fftwf_plan_dft_r2c_1d(n, in_, out, FFTW_ESTIMATE);
    if (!plan_) throw std::runtime_error("FFTW could not plan the spectrum");
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
    // Destroying a plan touches the planner's shared state too, so it needs the same lock as
    // planning.
    std::lock_guard lock(plannerMutex());
    if (plan_) fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

void SpectrumAnalyzer::analyze(std::span<const float> samples, std::span<float> magnitudes) {
    if (samples.size() != static_cast<std::size_t>(blockSize()) ||
        magnitudes.size() != static_cast<std::size_t>(bands_))
        throw std::invalid_argument("spectrum block or band count does not match the analyzer");
    // The plan reads from in_, so the samples are weighted into it rather than transformed in
    // place.
    for (std::size_t i = 0; i < samples.size(); ++i) in_[i] = samples[i] * weights_[i];
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    const auto* out = static_cast<const fftwf_complex*>(out_);
    // Stops before out[bands_], the value at half the sample rate, which has no band. A constant 1
    // under the rectangular window at 64 bands sums to 128, and 128 / 128 reads 1 in band 0.
    for (int k = 0; k < bands_; ++k)
        magnitudes[static_cast<std::size_t>(k)] = std::hypot(out[k][0], out[k][1]) / weightSum_;
}

}  // namespace platform
