#pragma once
// Reads frames back on a thread of its own, through a GL context that shares the renderer's
// objects: while it copies one frame out of its target, the renderer already draws the next
// into another (a software rasteriser's threads would otherwise wait for each copy). Frames
// reach the sink in the order they were drawn, on the reader's thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/Renderer.h"

namespace eng {

class FrameReader {
public:
    // One frame: width × height × 4 bytes of RGBA, rows bottom to top (GL's order).
    using Sink = std::function<void(std::vector<std::uint8_t>&& rgba, int width, int height, double time)>;
    // A buffer to read a frame into (resized as needed), such as one the sink is done with.
    using Buffers = std::function<std::vector<std::uint8_t>()>;

    // Main thread. Throws RenderError when no context can share the renderer's.
    FrameReader(Renderer& renderer, Buffers buffers, Sink sink);
    ~FrameReader();  // hands on the frames queued first
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Queues the frame the renderer has just drawn, stamped with `time`. Main thread.
    void readLastFrame(double time);
    // Returns once every queued frame is in the sink.
    void wait();

private:
    struct Job {
        Renderer::LentFrame frame;
        double time = 0;
    };
    void work();
    void read(const Job& job, unsigned framebuffer);

    Renderer& renderer_;
    Buffers buffers_;
    Sink sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool reading_ = false;  // a job taken and not yet in the sink
    bool stop_ = false;
    bool started_ = false;
    std::string startError_;
    std::thread thread_;
};

}  // namespace eng
