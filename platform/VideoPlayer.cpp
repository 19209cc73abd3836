/*
 * Splits playback between a decoding thread, which turns packets into RGBA pictures, and the
 * calling thread, which moves a clock and picks pictures by their time. The thread first publishes
 * an open result together with the first picture, then refills a bounded queue as pictures are
 * taken. Both sides meet only in the fields of Worker, under its mutex, with a condition variable
 * waking the decoder for room, a seek or a stop. Events are gathered during update() and raised at
 * its end, after the player's own state has settled.
 */
#include "platform/VideoPlayer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/FfmpegHandles.h"

namespace platform {

namespace {

// Frames decoded ahead of the clock: enough to ride over a slow frame, small enough that a
// portrait video's RGBA frames stay a few megabytes.
constexpr std::size_t kQueueCapacity = 4;
// Used when the stream states no average frame rate: about 33.3 ms a frame.
constexpr double kDefaultFrameMs = 1000.0 / 30;

// Reads one video stream frame by frame, as RGBA pictures.
class FrameDecoder {
public:
    explicit FrameDecoder(const std::filesystem::path& file)
        : input_(ffmpeg::openInput(file)),
          stream_(ffmpeg::openBestStream(*input_, AVMEDIA_TYPE_VIDEO, file, 0)),
          packet_(av_packet_alloc()),
          frame_(av_frame_alloc()) {
        if (!packet_ || !frame_) throw MediaError("out of memory");
        const AVStream& s = *input_->streams[stream_.index];
        timeBase_ = s.time_base;
        // Timestamps need not begin at 0, so the stream's own start is subtracted wherever a time
        // is reported and added back when seeking.
        startPts_ = s.start_time == AV_NOPTS_VALUE ? 0 : s.start_time;
        if (s.avg_frame_rate.num > 0 && s.avg_frame_rate.den > 0) frameMs_ = 1000.0 / av_q2d(s.avg_frame_rate);
        // The container's duration, in AV_TIME_BASE units, is preferred; the stream's own, in its
        // time base, is the fallback. With neither the duration stays 0.
        if (input_->duration > 0)
            durationMs_ = static_cast<double>(input_->duration) * 1000.0 / AV_TIME_BASE;
        else if (s.duration > 0)
            durationMs_ = static_cast<double>(s.duration) * av_q2d(timeBase_) * 1000.0;
        const int w = stream_.decoder->width, h = stream_.decoder->height;
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) throw MediaError("video frame size out of range");
    }

    double durationMs() const { return durationMs_; }
    double frameMs() const { return frameMs_; }

    // The next frame in `frame()`; false at the end of the stream.
    bool next() {
        av_frame_unref(frame_.get());
        // The decoder is asked for a frame first and fed only when it reports EAGAIN, since one
        // packet may give no frame or several. Another error, or EAGAIN once draining has begun,
        // counts as the end.
        while (true) {
            const int rc = avcodec_receive_frame(stream_.decoder.get(), frame_.get());
            if (rc == 0) return true;
            if (rc != AVERROR(EAGAIN) || draining_) return false;
            // A read error is treated like the end of the file. The null packet makes the decoder
            // give out the frames it still holds back, and `draining_` keeps it from being fed
            // again.
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                avcodec_send_packet(stream_.decoder.get(), nullptr);
                draining_ = true;
                continue;
            }
            // A damaged packet is skipped: the decoder resumes at the next good one.
            if (packet_->stream_index == stream_.index) avcodec_send_packet(stream_.decoder.get(), packet_.get());
            // Packets of other streams are released here too, before the next read reuses the
            // packet.
            av_packet_unref(packet_.get());
        }
    }

    // Time from the start of the stream, or 0 for a frame without a timestamp. With a time base of
    // 1/90000 and a start of 1800, pts 4800 gives 3000 / 90000 s, about 33.3 ms.
    double frameTimeMs() const {
        const std::int64_t pts = frame_->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return 0;
        return static_cast<double>(pts - startPts_) * av_q2d(timeBase_) * 1000.0;
    }

    // Lands on a key frame at or before the time, because decoding can only begin there. The next
    // frames may therefore lie before the target, and decodeAhead() drops them.
    void seek(double ms) {
        const auto target = static_cast<std::int64_t>(ms / 1000.0 / av_q2d(timeBase_)) + startPts_;
        av_seek_frame(input_.get(), stream_.index, target, AVSEEK_FLAG_BACKWARD);
        // Frames held from the old position are discarded, and a decoder that was drained accepts
        // packets again.
        avcodec_flush_buffers(stream_.decoder.get());
        draining_ = false;
    }

    AVFrame& frame() { return *frame_; }

    VideoPicture toPicture(const AVFrame& f) {
        // sws_getCachedContext either returns the context it is given or frees it and makes
        // another, so ownership is released to it first and the result taken back. The size stays
        // the same; only the pixel format changes.
        scaler_.reset(sws_getCachedContext(scaler_.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                           f.width, f.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                           nullptr));
        if (!scaler_) throw MediaError("cannot convert the video frame");
        // swscale's SIMD stores may pass a tight row's end: convert into FFmpeg's padded buffer.
        ffmpeg::Frame rgba(av_frame_alloc());
        if (!rgba) throw MediaError("out of memory");
        // av_frame_get_buffer works out the allocation from these three fields, so they are set
        // before it.
        rgba->format = AV_PIX_FMT_RGBA;
        rgba->width = f.width;
        rgba->height = f.height;
        if (av_frame_get_buffer(rgba.get(), 0) < 0) throw MediaError("out of memory for a frame");
        sws_scale(scaler_.get(), f.data, f.linesize, 0, f.height, rgba->data, rgba->linesize);
        VideoPicture picture;
        picture.width = f.width;
        picture.height = f.height;
        // The padded buffer's line size can be larger than the 4 bytes per pixel of a tight row,
        // so rows are copied one at a time.
        const std::size_t row = static_cast<std::size_t>(f.width) * 4;
        picture.rgba.resize(row * f.height);
        for (int y = 0; y < f.height; ++y)
            std::memcpy(picture.rgba.data() + row * y,
                        rgba->data[0] + static_cast<std::ptrdiff_t>(rgba->linesize[0]) * y, row);
        return picture;
    }

private:
    ffmpeg::Input input_;
    ffmpeg::OpenedStream stream_;
    ffmpeg::Packet packet_;
    ffmpeg::Frame frame_;
    ffmpeg::Scaler scaler_;
    AVRational timeBase_{1, 1};
    std::int64_t startPts_ = 0;
    double frameMs_ = kDefaultFrameMs;
    double durationMs_ = 0;
    bool draining_ = false;
};

}  // namespace

const char* videoEventName(VideoEvent kind) {
    switch (kind) {
    case VideoEvent::ReadyToPlay: return "ReadyToPlay";
    case VideoEvent::Started: return "Started";
    case VideoEvent::FirstFrameReady: return "FirstFrameReady";
    case VideoEvent::FinishedPlaying: return "FinishedPlaying";
    case VideoEvent::Error: return "Error";
    }
    return "?";
}

// The decoding thread and what it shares with the player, under `mutex`.
struct VideoPlayer::Worker {
    struct OpenResult {
        bool ok = false;
        std::string error;
        double durationMs = 0;
        int width = 0, height = 0;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<VideoPicture> frames;
    std::optional<OpenResult> opened;  // set once by the worker, taken by the player
    std::optional<double> seekRequestMs;
    bool endReached = false;
    bool stopRequested = false;
    double decodedEndMs = 0;
    // Declared last: the thread starts in the constructor and uses the mutex, the queue and the
    // flags at once, so they must be built before it.
    std::thread thread;

    explicit Worker(std::filesystem::path file) : thread([this, file = std::move(file)] { run(file); }) {}
    // Blocks until the thread ends. The stop flag is looked at only between decoding steps, so an
    // opening or a frame in progress is completed first.
    ~Worker() {
        {
            // Set under the mutex so that the change cannot fall between the decoder's test of its
            // condition and its sleep, which would lose the wake-up.
            std::lock_guard lock(mutex);
            stopRequested = true;
        }
        wake.notify_all();
        thread.join();
    }

    // The queue is emptied in the same locked step that records the request, so the player cannot
    // pop a picture of the old position afterwards. A newer request replaces one not yet taken up.
    void requestSeek(double ms) {
        {
            std::lock_guard lock(mutex);
            seekRequestMs = ms;
            frames.clear();
            endReached = false;
        }
        wake.notify_all();
    }

    // The thread's body. Exceptions are caught here because one that left a thread function would
    // terminate the program.
    void run(const std::filesystem::path& file) {
        std::optional<FrameDecoder> decoder;
        try {
            decoder.emplace(file);
            if (!decoder->next()) throw MediaError("'" + file.string() + "' gives no video frame");
            VideoPicture first = decoder->toPicture(decoder->frame());
            first.timeMs = decoder->frameTimeMs();
            first.durationMs = decoder->frameMs();
            // The result and the first picture appear under one lock, so a player that sees the
            // file as open also finds its picture in the queue.
            std::lock_guard lock(mutex);
            opened = OpenResult{true, {}, decoder->durationMs(), first.width, first.height};
            decodedEndMs = first.timeMs + first.durationMs;
            frames.push_back(std::move(first));
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex);
            opened = OpenResult{false, e.what(), 0, 0, 0};
            return;
        }
        try {
            decodeAhead(*decoder);
        } catch (const std::exception&) {
            // A frame that cannot be converted ends the stream where it is.
            std::lock_guard lock(mutex);
            endReached = true;
        }
    }

    // Each round waits for something to do, decodes without the lock so the player is not held up,
    // then locks again to publish. At the end of the stream it sleeps until a seek or a stop.
    void decodeAhead(FrameDecoder& decoder) {
        double skipBeforeMs = -1;  // after a seek: frames that end before the target are dropped
        ffmpeg::Frame lastSkipped(av_frame_alloc());
        bool haveSkipped = false;
        while (true) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return stopRequested || seekRequestMs || (!endReached && frames.size() < kQueueCapacity);
                });
                if (stopRequested) return;
                if (seekRequestMs) {
                    skipBeforeMs = *seekRequestMs;
                    seekRequestMs.reset();
                    // Seeking reads the file, so the lock is given up first; the loop then checks
                    // for a newer request before decoding.
                    lock.unlock();
                    decoder.seek(skipBeforeMs);
                    haveSkipped = false;
                    continue;
                }
            }
            const bool got = decoder.next();
            const AVFrame* source = got ? &decoder.frame() : nullptr;
            double timeMs = got ? decoder.frameTimeMs() : 0;
            // Decoded but not converted, which saves the costly step. With 40 ms frames and a
            // target of 100 ms, the frames at 0 and 40 end by 80 and are dropped; the one at 80
            // ends at 120 and is taken.
            if (got && skipBeforeMs >= 0 && timeMs + decoder.frameMs() <= skipBeforeMs) {
                // av_frame_ref needs an empty destination. The new reference keeps the picture's
                // data alive when next() releases the decoder's frame.
                av_frame_unref(lastSkipped.get());
                av_frame_ref(lastSkipped.get(), source);
                haveSkipped = true;
                continue;
            }
            std::optional<VideoPicture> picture;
            if (got) {
                picture = decoder.toPicture(*source);
            } else if (skipBeforeMs >= 0 && haveSkipped) {
                // A seek past the last frame shows the last frame.
                picture = decoder.toPicture(*lastSkipped);
                timeMs = std::max(0.0, decoder.durationMs() - decoder.frameMs());
            }
            skipBeforeMs = -1;
            haveSkipped = false;
            std::lock_guard lock(mutex);
            // The lock was free during decoding, so a seek may have emptied the queue meanwhile;
            // adding this picture would bring the old position back.
            if (seekRequestMs || stopRequested) continue;  // decoded for a position no longer wanted
            if (picture) {
                picture->timeMs = timeMs;
                picture->durationMs = decoder.frameMs();
                decodedEndMs = timeMs + picture->durationMs;
                frames.push_back(std::move(*picture));
            }
            if (!got) {
                endReached = true;
                // The last frame may end short of the stated duration; the buffered range should
                // still reach it.
                decodedEndMs = decoder.durationMs();
            }
        }
    }
};

// Constructor and destructor are defined in this file because the unique_ptr to Worker needs the
// complete type.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() { close(); }

void VideoPlayer::open(const std::filesystem::path& file, bool autoPlay) {
    close();
    state_ = State::Opening;
    autoPlay_ = autoPlay;
    playRequested_ = autoPlay;
    worker_ = std::make_unique<Worker>(file);
}

// The worker goes first, which joins its thread. Undelivered events are dropped with the old file,
// while listeners stay registered and `frameVersion_` keeps counting, so a new file's frame never
// repeats an earlier number.
void VideoPlayer::close() {
    worker_.reset();
    state_ = State::Closed;
    playRequested_ = playing_ = finished_ = stalled_ = firstFrameShown_ = needFrame_ = false;
    clockMs_ = durationMs_ = 0;
    width_ = height_ = 0;
    errorText_.clear();
    frame_ = {};
    hasFrame_ = false;
    pending_.clear();
}

// While the file is opening the wish is only remembered, and takeOpenResult() acts on it. A call
// during playback does nothing, so Started is not sent twice.
void VideoPlayer::play() {
    if (state_ == State::Opening) {
        playRequested_ = true;
        return;
    }
    if (state_ != State::Ready || playing_) return;
    if (finished_) seek(0);
    startPlaying();
}

void VideoPlayer::startPlaying() {
    playing_ = true;
    finished_ = false;
    emit(VideoEvent::Started);
}

// Also withdraws a play request, or autoPlay, that is still waiting for the file to open.
void VideoPlayer::pause() {
    playRequested_ = false;
    playing_ = false;
}

void VideoPlayer::stop() {
    pause();
    if (state_ == State::Ready) seek(0);
}

void VideoPlayer::rewind() { stop(); }

// Ignored unless a video is ready. Playback goes on if it was running, but `needFrame_` holds the
// clock until the picture for the new position arrives. A time past the end is cut to the
// duration.
void VideoPlayer::seek(double ms) {
    if (state_ != State::Ready) return;
    clockMs_ = std::clamp(ms, 0.0, durationMs_);
    finished_ = false;
    needFrame_ = true;
    worker_->requestSeek(clockMs_);
}

bool VideoPlayer::isBuffering() const {
    if (state_ != State::Ready) return false;
    std::lock_guard lock(worker_->mutex);
    return !worker_->endReached;
}

double VideoPlayer::bufferingProgress() const {
    if (state_ != State::Ready || durationMs_ <= 0) return 0;
    std::lock_guard lock(worker_->mutex);
    if (worker_->endReached) return 1;
    // For example, decoded up to 2500 ms of 10000 ms gives 0.25.
    return std::clamp(worker_->decodedEndMs / durationMs_, 0.0, 1.0);
}

std::pair<double, double> VideoPlayer::bufferedRangeMs(int index) const {
    if (index != 0 || state_ != State::Ready) return {0, 0};
    std::lock_guard lock(worker_->mutex);
    const double start = hasFrame_ ? frame_.timeMs : 0;
    return {start, std::clamp(worker_->decodedEndMs, start, durationMs_)};
}

void VideoPlayer::takeOpenResult() {
    std::optional<Worker::OpenResult> result;
    {
        std::lock_guard lock(worker_->mutex);
        // The swap empties the shared slot, so the outcome is handled once; an empty result means
        // the worker is still opening.
        result.swap(worker_->opened);
    }
    if (!result) return;
    if (!result->ok) {
        // Destroys the mutex as well, which is why the lock above is confined to its own block.
        // The error text is already in the local result.
        worker_.reset();
        state_ = State::Failed;
        errorText_ = result->error;
        playRequested_ = false;
        emit(VideoEvent::Error, VideoError::CannotOpen);
        return;
    }
    state_ = State::Ready;
    durationMs_ = result->durationMs;
    width_ = result->width;
    height_ = result->height;
    // The first picture is shown even if its timestamp lies after 0.
    needFrame_ = true;
    emit(VideoEvent::ReadyToPlay);
    if (playRequested_) startPlaying();
}

void VideoPlayer::presentDueFrames() {
    std::lock_guard lock(worker_->mutex);
    auto& frames = worker_->frames;
    std::optional<VideoPicture> due;
    // Takes everything that is due and keeps the newest, so a long step skips pictures instead of
    // lagging. At clock 100 with frames at 40, 80 and 120, the one at 80 is shown and 120 stays
    // queued. `needFrame_` lets just one picture through regardless of its time.
    while (!frames.empty() && (needFrame_ || frames.front().timeMs <= clockMs_)) {
        due = std::move(frames.front());
        frames.pop_front();
        needFrame_ = false;
    }
    if (due) {
        frame_ = std::move(*due);
        hasFrame_ = true;
        ++frameVersion_;
        // Room was made in the queue, so the decoder can go on.
        worker_->wake.notify_all();
    }
}

void VideoPlayer::update(double seconds) {
    if (state_ == State::Opening) takeOpenResult();
    if (state_ == State::Ready) {
        bool clockHeld = false;
        if (playing_ && !needFrame_) {
            // The clock runs up to the end of the newest decoded frame, so it never shows a time
            // whose picture is not there yet; at the end of the file it runs to the duration.
            double limit;
            {
                std::lock_guard lock(worker_->mutex);
                limit = worker_->endReached ? durationMs_ : worker_->decodedEndMs;
            }
            const double wanted = clockMs_ + seconds * 1000.0;
            clockHeld = wanted > limit;
            // At clock 90 with a limit of 100, a 20 ms step wants 110 and stops at 100. The inner
            // max keeps the clock from going backwards when the limit lies behind it.
            clockMs_ = std::clamp(wanted, clockMs_, std::max(clockMs_, std::min(limit, durationMs_)));
        }
        presentDueFrames();
        // Read after presentDueFrames(), which clears `needFrame_` when a picture has arrived.
        stalled_ = clockHeld || needFrame_;
        if (hasFrame_ && !firstFrameShown_) {
            firstFrameShown_ = true;
            emit(VideoEvent::FirstFrameReady);
        }
        // Reaching the duration is not enough: the decoder must have finished and the queue be
        // empty, so the last picture is shown before FinishedPlaying.
        if (playing_ && clockMs_ >= durationMs_) {
            bool allShown;
            {
                std::lock_guard lock(worker_->mutex);
                allShown = worker_->endReached && worker_->frames.empty();
            }
            if (allShown) {
                playing_ = false;
                finished_ = true;
                emit(VideoEvent::FinishedPlaying);
            }
        }
    }
    // A listener may call back into the player, and play() or close() would change `pending_`
    // during the loop. Events it causes wait for the next update().
    auto events = std::move(pending_);
    pending_.clear();
    for (auto [kind, error] : events) listeners_.raise(*this, kind, error);
}

Subscription VideoPlayer::addListener(Listener listener) { return listeners_.add(std::move(listener)); }

}  // namespace platform
