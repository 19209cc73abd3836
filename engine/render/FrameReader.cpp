/*
 * A worker thread takes lent frames from a queue, waits until each is drawn, copies its pixels out
 * and passes them to the sink. mutex_ guards the queue and the flags. The constructor, wait() and
 * the worker sleep on the same condition variable for different conditions, hence notify_all
 * throughout.
 */
#include "engine/render/FrameReader.h"

#include <GLES3/gl3.h>
#include <spdlog/spdlog.h>

#include "engine/render/GlContext.h"

namespace eng {

FrameReader::FrameReader(Renderer& renderer, Buffers buffers, Sink sink)
    : renderer_(renderer), buffers_(std::move(buffers)), sink_(std::move(sink)) {
    thread_ = std::thread([this] { work(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_; });
    if (!startError_.empty()) {
        lock.unlock();
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread ends the program, so the thread is joined here.
        thread_.join();
        throw RenderError(startError_);
    }
}

FrameReader::~FrameReader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FrameReader::readLastFrame(double time) {
    Job job{renderer_.lendLastFrame(), time};
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    changed_.notify_all();
}

void FrameReader::wait() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: a job leaves it before it is read, and reading_ covers that
    // gap.
    changed_.wait(lock, [&] { return jobs_.empty() && !reading_; });
}

void FrameReader::work() {
    std::unique_ptr<GlContext> context;
    unsigned framebuffer = 0;
    try {
        // Created here because a context is current per thread; as a local it is also destroyed on
        // this thread. Framebuffer objects are not shared between contexts, so the worker needs
        // its own.
        context = std::make_unique<GlContext>(renderer_.context());
        glGenFramebuffers(1, &framebuffer);
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        startError_ = e.what();
    }
    {
        std::lock_guard lock(mutex_);
        // Set on failure too, or the constructor would wait forever.
        started_ = true;
        if (!context) {
            changed_.notify_all();
            return;
        }
    }
    changed_.notify_all();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Queued frames are read even when stopping: the last ones of a recording count.
            changed_.wait(lock, [&] { return !jobs_.empty() || stop_; });
            if (jobs_.empty()) break;
            job = jobs_.front();
            jobs_.pop_front();
            reading_ = true;
        }
        // Runs without the lock, so new frames can be queued meanwhile.
        read(job, framebuffer);
        {
            std::lock_guard lock(mutex_);
            reading_ = false;
        }
        changed_.notify_all();
    }
    glDeleteFramebuffers(1, &framebuffer);
}

void FrameReader::read(const Job& job, unsigned framebuffer) {
    const Renderer::LentFrame& f = job.frame;
    auto* drawn = static_cast<GLsync>(f.drawn);
    // The renderer flushed the fence with the frame: this waits for the rasteriser alone.
    while (glClientWaitSync(drawn, 0, 1'000'000'000) == GL_TIMEOUT_EXPIRED) {}
    glDeleteSync(drawn);
    std::vector<std::uint8_t> pixels = buffers_();
    pixels.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4);
    // The texture is attached for this read only: once given back it may be deleted or its
    // name reused.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // Given back before the sink runs, so a slow sink does not hold up the texture.
    renderer_.giveBack(f);
    // An exception leaving the thread function would end the program; caught here, it costs one
    // frame.
    try {
        sink_(std::move(pixels), f.width, f.height, job.time);
    } catch (const std::exception& e) {
        spdlog::error("a read-back frame was not taken: {}", e.what());
    }
}

}  // namespace eng
