#pragma once
// Timing for the benchmarks (a header: every .cpp here is a program of its own): milliseconds on
// the steady clock, a frame run many times with each run timed, and the median and percentiles
// of the samples.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds from `start` to now.
inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The milliseconds of each of `count` calls of `frame`.
template <class Frame>
std::vector<double> timeEach(int count, Frame&& frame) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        frame();
        ms.push_back(msSince(t0));
    }
    return ms;
}

// The middle sample (the upper one of an even count).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The sample at fraction `p` (0 to 1) of the sorted samples, rounded down.
inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace bench
