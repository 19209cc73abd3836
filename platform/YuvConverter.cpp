/*
 * Converts RGBA pictures to planar YUV with one U and one V sample for each 2 x 2 block, sharing
 * the rows among worker threads. A job is published under the mutex with a new generation number;
 * each worker converts its own band and counts itself off, and wait() returns when the count is 0.
 * convert() does a band on the calling thread and waits, while start() leaves the work to the
 * workers when there are any. After start(), wait() must come before the next job, and the pixels
 * and planes must stay valid until then.
 */
#include "platform/YuvConverter.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// BT.601 limited range: Y = 16 + 219 × luma, U and V = 128 + 224 × chroma; chroma in 16-bit
// fixed point.
constexpr int Shift = 16;
// Half of one unit, added before the shift so that it rounds to nearest.
constexpr int Round = 1 << (Shift - 1);
// The cast cuts towards zero, so half is added away from zero on either side.
constexpr int fixedPoint(double v) { return static_cast<int>(v * (1 << Shift) + (v < 0 ? -0.5 : 0.5)); }
// Each chroma row of coefficients sums to exactly zero, so grey pixels give 128 without drift.
constexpr int UR = fixedPoint(-0.168736 * 224 / 255), UG = fixedPoint(-0.331264 * 224 / 255),
              UB = fixedPoint(0.5 * 224 / 255);
constexpr int VR = fixedPoint(0.5 * 224 / 255), VG = fixedPoint(-0.418688 * 224 / 255),
              VB = fixedPoint(-0.081312 * 224 / 255);

// One row's luma. Pixels are read as whole words and the sums kept in 16 bits (coefficients
// of 8 fractional bits, within one level of the exact value), which the compiler turns into
// vector code.
constexpr std::uint16_t YR8 = 66, YG8 = 129, YB8 = 25;
// The word is split with red in its lowest byte, as on a little-endian machine. White gives 220 *
// 255 + 128 = 56228, which fits in 16 bits, and 16 + (56228 >> 8) = 235.
void lumaRow(const std::uint8_t* rgba, std::uint8_t* out, int width) {
    for (int x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, rgba + 4 * x, 4);
        const auto r = static_cast<std::uint16_t>(p & 0xFF), g = static_cast<std::uint16_t>((p >> 8) & 0xFF),
                   b = static_cast<std::uint16_t>((p >> 16) & 0xFF);
        out[x] = static_cast<std::uint8_t>(16 + (static_cast<std::uint16_t>(YR8 * r + YG8 * g + YB8 * b + 128) >> 8));
    }
}

}  // namespace

void YuvConverter::convertRows(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int row0, int row1,
                               const YuvPlanes& out) {
    // Two rows at a time, since they share one chroma row. `row0` must be even; bands then never
    // write to the same chroma row.
    for (int y = row0; y < row1; y += 2) {
        const std::uint8_t* top = rgba + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* yTop = out.y + static_cast<std::ptrdiff_t>(y) * out.yStride;
        std::uint8_t* yBottom = yTop + out.yStride;
        std::uint8_t* u = out.u + static_cast<std::ptrdiff_t>(y / 2) * out.uStride;
        std::uint8_t* v = out.v + static_cast<std::ptrdiff_t>(y / 2) * out.vStride;
        lumaRow(top, yTop, width);
        lumaRow(bottom, yBottom, width);
        for (int x = 0; x < width / 2; ++x) {
            const std::uint8_t* a = top + 8 * x;
            const std::uint8_t* b = bottom + 8 * x;
            // Sums of four: the mean's fixed point carries two more bits.
            const int r = a[0] + a[4] + b[0] + b[4], g = a[1] + a[5] + b[1] + b[5], bl = a[2] + a[6] + b[2] + b[6];
            // Pure blue sums to 1020, and 28784 * 1020 plus the rounding term, shifted by 18, is
            // 112, so U is 240.
            u[x] = static_cast<std::uint8_t>(128 + ((UR * r + UG * g + UB * bl + (Round << 2)) >> (Shift + 2)));
            v[x] = static_cast<std::uint8_t>(128 + ((VR * r + VG * g + VB * bl + (Round << 2)) >> (Shift + 2)));
        }
    }
}

YuvConverter::YuvConverter(int threads) {
    // Numbering starts at 1 because band 0 is the caller's in convert(). One thread or fewer
    // creates no workers.
    for (int band = 1; band < std::max(1, threads); ++band) workers_.emplace_back([this, band] { work(band); });
}

YuvConverter::~YuvConverter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Splits pairs of rows, not rows, and multiplies before dividing so that the bands meet without
// gaps: 10 rows in 3 bands give 0-2, 2-6 and 6-10, each end exclusive.
void YuvConverter::rowsOf(int band, int& row0, int& row1) const {
    const int pairs = job_.height / 2;
    row0 = 2 * (pairs * band / job_.bands);
    row1 = 2 * (pairs * (band + 1) / job_.bands);
}

void YuvConverter::handOut(const Job& job) {
    {
        std::lock_guard lock(mutex_);
        job_ = job;
        pending_ = static_cast<int>(workers_.size());
        // Tells a worker that the job is new, even when it was not yet waiting at the time of the
        // notification.
        ++generation_;
    }
    wake_.notify_all();
}

void YuvConverter::convert(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int height,
                           const YuvPlanes& out) {
    const int bands = static_cast<int>(workers_.size()) + 1;
    handOut({rgba, stride, width, height, out, bands, true});
    // The same end row that rowsOf() gives for band 0.
    convertRows(rgba, stride, width, 0, 2 * ((height / 2) / bands), out);
    wait();
}

void YuvConverter::start(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int height, const YuvPlanes& out) {
    if (workers_.empty()) {
        convertRows(rgba, stride, width, 0, height, out);
        return;
    }
    // The caller takes no band here, so there are as many bands as workers.
    handOut({rgba, stride, width, height, out, static_cast<int>(workers_.size()), false});
}

void YuvConverter::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
}

void YuvConverter::work(int band) {
    std::uint64_t seen = 0;
    for (;;) {
        Job job;
        int row0 = 0, row1 = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            // Tested before the generation, so a job not yet picked up is dropped when the
            // converter is destroyed.
            if (stop_) return;
            seen = generation_;
            // Copied under the lock, so the conversion can run without it.
            job = job_;
            // Without a band for the caller, worker 1 takes band 0 and the others move down by
            // one.
            rowsOf(job.callerBand ? band : band - 1, row0, row1);
        }
        convertRows(job.rgba, job.stride, job.width, row0, row1, job.out);
        {
            std::lock_guard lock(mutex_);
            --pending_;
        }
        done_.notify_one();
    }
}

}  // namespace platform
