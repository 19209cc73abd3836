#pragma once
// RGBA8 pictures to YUV 4:2:0 (BT.601, limited range, as the recorder's stream says), for the
// recorder. Rows are split into bands converted on a few threads of its own: at 720 × 1280 one
// thread needs longer than the encoder does for the same frame.
//
// Luma is each pixel's; chroma is that of the mean colour of each 2 × 2 block. Sizes must be
// even (video frames always are).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

struct YuvPlanes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int yStride, uStride, vStride;
};

class YuvConverter {
public:
    // threads: how many bands a picture is cut into (at least 1; the caller's thread takes one).
    explicit YuvConverter(int threads);
    ~YuvConverter();
    YuvConverter(const YuvConverter&) = delete;
    YuvConverter& operator=(const YuvConverter&) = delete;

    // rgba: the top row's first pixel; stride: bytes from one row to the next below it
    // (negative for a picture stored bottom-up). The caller's thread converts a band too.
    void convert(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int height, const YuvPlanes& out);
    // The same without the caller's thread, which is free until wait(): the picture and the
    // planes must stay until then. With no threads of its own it converts at once.
    void start(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int height, const YuvPlanes& out);
    void wait();

    // One band of rows [row0, row1) (row0 even), on the caller's thread.
    static void convertRows(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int row0, int row1,
                            const YuvPlanes& out);

private:
    struct Job {
        const std::uint8_t* rgba = nullptr;
        std::ptrdiff_t stride = 0;
        int width = 0, height = 0;
        YuvPlanes out{};
        int bands = 1;
        bool callerBand = true;  // band 0 is the caller's
    };
    void handOut(const Job& job);
    void work(int band);
    void rowsOf(int band, int& row0, int& row1) const;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> workers_;
    Job job_;
    std::uint64_t generation_ = 0;  // one more for each picture handed out
    int pending_ = 0;               // bands of the current picture not converted yet
    bool stop_ = false;
};

}  // namespace platform
