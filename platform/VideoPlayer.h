#pragma once
// A video player on FFmpeg for local files: open, play, pause, stop, rewind, seek, and the current
// frame as an RGBA picture.
//
// A worker thread opens the file and decodes ahead into a small bounded queue of RGBA frames. The
// caller's thread (the main thread) owns the playback clock: update(seconds) advances it by the
// frame's time, presents the newest decoded frame that is due and delivers the events to the
// listeners, all on that thread. So a headless run on a virtual clock is deterministic: the clock
// never runs past the frames decoded so far (it waits for the decoder instead), and ends exactly
// at the duration.
//
// Events, in order for a file that opens: ReadyToPlay (duration and size known, first frame
// decoded), Started (when playback begins: at once with autoPlay, otherwise at play()),
// FirstFrameReady (the first frame is the current frame), FinishedPlaying (the clock reached the
// end; the player pauses there). A file that cannot be opened or yields no frame gives one Error
// event and none of the others. The picture track only: the video's sound is not played.
//
// Paths are opened through FFmpeg's "file:" protocol only. Not thread-safe: one thread calls
// everything.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ListenerList.h"
#include "platform/Subscription.h"

namespace platform {

enum class VideoEvent { ReadyToPlay, Started, FirstFrameReady, FinishedPlaying, Error };
enum class VideoError { None, CannotOpen };

const char* videoEventName(VideoEvent kind);

struct VideoPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom
    double timeMs = 0;               // presentation time from the start of the video
    double durationMs = 0;           // how long it is shown
};

class VideoPlayer {
public:
    using Listener = std::function<void(VideoPlayer&, VideoEvent, VideoError)>;

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Closes what was open and starts opening `file` on the worker; the outcome arrives as
    // ReadyToPlay or Error from a later update().
    void open(const std::filesystem::path& file, bool autoPlay);
    void close();

    void play();  // at the end of the video: from the start again
    void pause();
    void stop();    // pauses and goes back to the start
    void rewind();  // back to the start, paused
    void seek(double ms);

    bool hasMedia() const { return state_ == State::Ready; }
    bool isOpening() const { return state_ == State::Opening; }
    bool isPlaying() const { return playing_; }
    bool isFinished() const { return finished_; }
    double currentTimeMs() const { return clockMs_; }
    double durationMs() const { return durationMs_; }  // 0 until known
    int videoWidth() const { return width_; }
    int videoHeight() const { return height_; }
    const std::string& errorText() const { return errorText_; }

    // True while the decoder is still reading ahead (it has not reached the end of the file).
    bool isBuffering() const;
    // How much of the video is decoded ahead of the start, 0..1; 1 once the decoder reached the end.
    double bufferingProgress() const;
    // The decoded range: from the current frame to the end of the newest decoded one.
    int bufferedRangeCount() const { return hasMedia() ? 1 : 0; }
    std::pair<double, double> bufferedRangeMs(int index) const;
    // True when the last update waited for the decoder: the clock was held at the newest decoded
    // frame, or the picture for a new position (after open or seek) is not there yet.
    bool isStalled() const { return stalled_; }

    // The current frame; null before the first one. frameVersion() changes with every new frame.
    const VideoPicture* currentFrame() const { return hasFrame_ ? &frame_ : nullptr; }
    std::uint64_t frameVersion() const { return frameVersion_; }

    // Advances the clock by `seconds` while playing, takes the due frame, delivers events.
    void update(double seconds);

    // Registered while the returned subscription is held.
    [[nodiscard]] Subscription addListener(Listener listener);

private:
    enum class State { Closed, Opening, Ready, Failed };
    struct Worker;

    void emit(VideoEvent kind, VideoError error = VideoError::None) { pending_.emplace_back(kind, error); }
    void takeOpenResult();
    void presentDueFrames();
    void startPlaying();

    std::unique_ptr<Worker> worker_;
    State state_ = State::Closed;
    bool autoPlay_ = false;
    bool playRequested_ = false;
    bool playing_ = false;
    bool finished_ = false;
    bool stalled_ = false;
    bool firstFrameShown_ = false;
    bool needFrame_ = false;  // after a seek: show the next decoded frame whatever its time
    double clockMs_ = 0;
    double durationMs_ = 0;
    int width_ = 0, height_ = 0;
    std::string errorText_;
    VideoPicture frame_;
    bool hasFrame_ = false;
    std::uint64_t frameVersion_ = 0;
    std::vector<std::pair<VideoEvent, VideoError>> pending_;
    ListenerList<VideoPlayer&, VideoEvent, VideoError> listeners_;
};

}  // namespace platform
