#pragma once
// Recording pictures and sound into an MP4 file: H.264 (libx264) video and AAC audio, with the
// index at the front of the file (movflags +faststart) so that it plays while it streams.
// The stream names its colours (BT.601 matrix, limited range, BT.709 primaries and transfer: sRGB
// frames converted as the YUV converter does) and the file the moment it was begun (creation_time,
// UTC), so that players show the colours as drawn.
//
// The caller pushes RGBA frames and interleaved float audio, each with its time in seconds on
// one clock that both share; a worker thread converts the frames to YUV 4:2:0 and encodes them,
// another encodes the sound, and both write into the file. The file is written under a hidden
// temporary name beside the target and renamed into place only once it is complete:
// - finish() completes the file asynchronously and then calls the completion callback (on the
//   video worker's thread) with the final path, or with the error that stopped it;
// - destroying a recorder that was never finished abandons the recording: the temporary file
//   is deleted and no callback comes. Destroying one that is finishing waits for the end.
//
// Back-pressure: at most kMaxQueuedFrames pictures wait for the encoder; pushVideoFrame blocks
// beyond that, so a recording runs as fast as the encoder allows and its memory does not grow
// with its length. Audio is small and never blocks.
//
// Timing: a frame at time t gets the slot round(t × frameRate); a second frame for a slot that
// already has one is dropped (a display faster than the frame rate), a slot without a frame
// simply shows the previous one longer. Audio starts at the time of its first block and is
// contiguous from there.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MediaError.h"

namespace platform {

struct Mp4RecorderSettings {
    std::filesystem::path path;
    int width = 720, height = 1280;
    int frameRate = 30;
    int sampleRate = 44100;
    int channels = 2;
    std::int64_t videoBitrate = 5'909'760;
    double keyFrameIntervalSeconds = 3;
    std::int64_t audioBitrate = 128'000;
    // x264's speed preset, chosen by measured quality and cost at this bitrate (bench/
    // RecordingBench: SSIM of the decoded video against the raw frames of a photo scene, and
    // encoding CPU time): "superfast" keeps SSIM at 0.986 for 79 % of "veryfast"'s CPU (0.989)
    // and 40 % of "medium"'s (0.992); "ultrafast" saves a little more but drops to 0.974.
    std::string x264Preset = "superfast";
};

// Where a frame sits in the video: scaled to fit inside it with its shape kept, centred.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    int videoWidth = 0, videoHeight = 0;
    bool full() const { return x == 0 && y == 0 && width == videoWidth && height == videoHeight; }
};
Placement fitInside(int width, int height, int videoWidth, int videoHeight);

struct RecordingResult {
    std::filesystem::path path;
    std::string error;  // empty when the file is complete
    bool ok() const { return error.empty(); }
};

class Mp4Recorder {
public:
    static constexpr int kMaxQueuedFrames = 4;
    using Completion = std::function<void(const RecordingResult&)>;

    // Opens the encoders and the temporary file and starts the worker. Throws MediaError
    // (std::invalid_argument for settings out of range: odd or non-positive sizes, ...).
    Mp4Recorder(Mp4RecorderSettings settings, Completion onComplete);
    ~Mp4Recorder();
    Mp4Recorder(const Mp4Recorder&) = delete;
    Mp4Recorder& operator=(const Mp4Recorder&) = delete;

    const Mp4RecorderSettings& settings() const { return settings_; }

    // rgba: width × height × 4 bytes, rows top to bottom; any size: scaled to fit the video with
    // its shape kept (a frame of another shape is letterboxed, and the recorder logs it once).
    // Ignored once finishing or failed.
    // bottomUp: the rows run bottom to top (as OpenGL reads them back); the video is upright.
    void pushVideoFrame(const std::uint8_t* rgba, int width, int height, double time, bool bottomUp = false);
    // The same, taking the caller's buffer (width × height × 4 bytes) instead of copying it: a
    // caller that reads its frames into spareFrameBuffer() and hands them over this way copies
    // no frame at all, and the buffers go round between it and the encoder.
    void pushVideoFrame(std::vector<std::uint8_t>&& rgba, int width, int height, double time, bool bottomUp);
    // A buffer the encoder is done with (its size that of an earlier frame), or an empty one.
    std::vector<std::uint8_t> spareFrameBuffer();
    // frames × channels interleaved values.
    void pushAudio(const float* interleaved, int frames, double time);
    // Completes the file in the background; later pushes are ignored. Once only.
    void finish();
    // Whether encoding or writing has failed (a full disk, an encoder error): the recording
    // takes nothing more and will complete with that error. Any thread.
    bool failed() const;
    std::string failure() const;

private:
    struct Job {
        enum class Kind { Video, Audio, Finish } kind = Kind::Finish;
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
        bool bottomUp = false;
        double time = 0;
        std::vector<float> audio;
    };
    struct Encoder;
    void work();
    void workOnAudio();
    Job nextJob(std::deque<Job>& queue);
    void fail(const std::string& error);
    void enqueue(Job job, bool isVideo);
    // Waits until fewer than kMaxQueuedFrames wait for the encoder; false when failed or finishing.
    bool waitForRoom();

    Mp4RecorderSettings settings_;
    Completion onComplete_;
    std::filesystem::path temporary_;
    std::unique_ptr<Encoder> encoder_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;       // pictures and the end, for the video worker
    std::deque<Job> audioJobs_;  // sound and the end, for the audio worker
    std::vector<std::vector<std::uint8_t>> freeBuffers_;
    int queuedFrames_ = 0;
    bool finishing_ = false;
    bool abandon_ = false;
    bool audioStopped_ = false;
    bool failed_ = false;
    std::string failure_;
    std::thread worker_, audioWorker_;
};

}  // namespace platform
