#include "platform/Mp4Recorder.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/AtomicFile.h"
#include "platform/FfmpegHandles.h"
#include "platform/YuvConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace platform {

namespace {

// Frees the container on every path. After a completed close() the I/O handle is already null,
// because avio_closep clears it, so the file is closed here only when a recording fails or is
// abandoned.
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

// Turns FFmpeg's negative return codes into MediaError; zero and positive results count as
// success.
void check(int rc, const char* what) {
    if (rc < 0) throw MediaError(std::string(what) + ": " + ffmpegErrorText(rc));
}

// What the pictures hold, named in the stream so that players decode them as they were made: the
// converters write BT.601 YUV in limited range, from frames drawn in sRGB (whose primaries and
// transfer curve are BT.709's). A player that honours the primaries then keeps pure colours pure;
// SMPTE 170M primaries would turn pure green into (63, 251, 0) on an sRGB screen.
constexpr AVColorSpace kMatrix = AVCOL_SPC_SMPTE170M;
constexpr AVColorRange kRange = AVCOL_RANGE_MPEG;
constexpr AVColorPrimaries kPrimaries = AVCOL_PRI_BT709;
constexpr AVColorTransferCharacteristic kTransfer = AVCOL_TRC_BT709;

// A moment as the container's creation time wants it: UTC, ISO 8601 with microseconds.
std::string isoUtc(std::chrono::system_clock::time_point when) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(micros % 1'000'000));
    return text;
}

}  // namespace

// Finds the largest rectangle of the frame's shape inside the video. The shapes are compared by
// cross-multiplying in 64 bits, so equal ratios match exactly, without rounding. A 1000 x 1000
// frame in a 1920 x 1080 video gives a = 1,080,000 and b = 1,920,000, so it is narrower: width
// 1080, x = 420.
Placement fitInside(int width, int height, int videoWidth, int videoHeight) {
    Placement p{0, 0, videoWidth, videoHeight, videoWidth, videoHeight};
    const std::int64_t a = static_cast<std::int64_t>(width) * videoHeight;
    const std::int64_t b = static_cast<std::int64_t>(height) * videoWidth;
    if (a == b) return p;
    // Even sizes and offsets, so that the colour planes' half-size rectangles line up.
    const auto even = [](double v) { return std::max(2, 2 * static_cast<int>(std::lround(v / 2))); };
    if (a > b) {  // wider than the video: bars above and below
        p.height = std::min(videoHeight, even(static_cast<double>(videoWidth) * height / width));
        // Clearing the lowest bit keeps the offset even, so the two bars can differ by two rows: a
        // 1920 x 802 frame in a 1920 x 1080 video leaves 278 rows, half is 139, and y becomes 138
        // with 140 rows below.
        p.y = ((videoHeight - p.height) / 2) & ~1;
    } else {  // narrower: bars left and right
        p.width = std::min(videoWidth, even(static_cast<double>(videoHeight) * width / height));
        p.x = ((videoWidth - p.width) / 2) & ~1;
    }
    return p;
}

// The cores this process may run on (fewer than the machine's under taskset or a container's
// limit).
static int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // Used when the affinity mask cannot be read. hardware_concurrency() may return 0, hence the
    // lower bound of 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Everything FFmpeg: the container, both encoders, the colour converter. The video worker uses
// the picture's half, the audio worker the sound's half; both write packets into the container
// under `muxing`. Opening (before the workers start) and closing (after both stopped) are the
// video worker's alone.
struct Mp4Recorder::Encoder {
    Output output;
    ffmpeg::Codec video, audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    ffmpeg::Frame picture, sound;
    // Frames of the video's own size are converted one ahead: the next one into `ahead` while
    // the encoder takes the one waiting in `picture` (waitingPts; -1: none waits).
    ffmpeg::Frame ahead;
    // Also marks whether `picture` is free: while this is 0 or more, `picture` holds a converted
    // frame that has not been encoded and must not be overwritten.
    std::int64_t waitingPts = -1;
    ffmpeg::Packet videoPacket, audioPacket;
    std::mutex muxing;
    SwsContext* scaler = nullptr;  // for frames of scalerWidth × scalerHeight; freed below
    int scalerWidth = 0, scalerHeight = 0;
    // Frames of the video's own size: converted by our own converter, on a few threads (the
    // scaler is for the frames that must be fitted into the video).
    YuvConverter converter{std::clamp(usableCores() / 3 + 1, 1, 5)};
    Placement fit;  // where the converted frame sits in the picture
    // Slot number of the last picture handed to the encoder. Slots must strictly increase, which
    // encodePicture() ensures by dropping frames.
    std::int64_t lastVideoPts = -1;
    std::int64_t nextAudioPts = -1;   // -1 until the first block sets the start
    std::vector<float> pendingAudio;  // interleaved, not yet a full encoder frame
    int channels = 0;

    ~Encoder() { sws_freeContext(scaler); }

    void open(const Mp4RecorderSettings& s, const std::filesystem::path& file) {
        AVFormatContext* raw = nullptr;
        check(avformat_alloc_output_context2(&raw, nullptr, "mp4", ffmpeg::fileUrl(file).c_str()),
              "cannot create the MP4 container");
        output.reset(raw);
        // The moment the recording began.
        check(av_dict_set(&output->metadata, "creation_time", isoUtc(std::chrono::system_clock::now()).c_str(), 0),
              "creation time");
        openVideo(s);
        openAudio(s);
        check(avio_open(&output->pb, ffmpeg::fileUrl(file).c_str(), AVIO_FLAG_WRITE), "cannot create the video file");
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int rc = avformat_write_header(output.get(), &options);
        av_dict_free(&options);
        check(rc, "cannot write the MP4 header");
        videoPacket.reset(av_packet_alloc());
        audioPacket.reset(av_packet_alloc());
        if (!videoPacket || !audioPacket) throw MediaError("out of memory");
    }

    void openVideo(const Mp4RecorderSettings& s) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) throw MediaError("this FFmpeg has no libx264 encoder");
        video.reset(avcodec_alloc_context3(codec));
        if (!video) throw MediaError("out of memory");
        video->width = s.width;
        video->height = s.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // x264 writes these into the stream's VUI, the muxer into the track's colour box.
        video->colorspace = kMatrix;
        video->color_range = kRange;
        video->color_primaries = kPrimaries;
        video->color_trc = kTransfer;
        video->time_base = AVRational{1, s.frameRate};
        video->framerate = AVRational{s.frameRate, 1};
        video->bit_rate = s.videoBitrate;
        video->gop_size = static_cast<int>(std::lround(s.keyFrameIntervalSeconds * s.frameRate));
        video->thread_count = 0;  // x264 picks its threads
        check(av_opt_set(video->priv_data, "preset", s.x264Preset.c_str(), 0), "unknown x264 preset");
        if (output->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(video.get(), codec, nullptr), "cannot open the H.264 encoder");
        videoStream = avformat_new_stream(output.get(), nullptr);
        if (!videoStream) throw MediaError("out of memory");
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
        check(avcodec_parameters_from_context(videoStream->codecpar, video.get()), "video stream parameters");

        for (ffmpeg::Frame* frame : {&picture, &ahead}) {
            frame->reset(av_frame_alloc());
            if (!*frame) throw MediaError("out of memory");
            (*frame)->format = AV_PIX_FMT_YUV420P;
            (*frame)->width = s.width;
            (*frame)->height = s.height;
            (*frame)->colorspace = kMatrix;
            (*frame)->color_range = kRange;
            (*frame)->color_primaries = kPrimaries;
            (*frame)->color_trc = kTransfer;
            check(av_frame_get_buffer(frame->get(), 0), "cannot allocate a picture");
        }
    }

    void openAudio(const Mp4RecorderSettings& s) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) throw MediaError("this FFmpeg has no AAC encoder");
        audio.reset(avcodec_alloc_context3(codec));
        if (!audio) throw MediaError("out of memory");
        channels = s.channels;
        av_channel_layout_default(&audio->ch_layout, s.channels);
        audio->sample_rate = s.sampleRate;
        // Planar floats: one plane for each channel. Callers push interleaved values, so
        // encodeSound() separates them.
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->bit_rate = s.audioBitrate;
        audio->time_base = AVRational{1, s.sampleRate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(audio.get(), codec, nullptr), "cannot open the AAC encoder");
        audioStream = avformat_new_stream(output.get(), nullptr);
        if (!audioStream) throw MediaError("out of memory");
        audioStream->time_base = audio->time_base;
        check(avcodec_parameters_from_context(audioStream->codecpar, audio.get()), "audio stream parameters");

        sound.reset(av_frame_alloc());
        if (!sound) throw MediaError("out of memory");
        sound->format = AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = s.sampleRate;
        // The encoder sets frame_size when it is opened, so this frame can only be sized and
        // allocated after avcodec_open2.
        sound->nb_samples = audio->frame_size;
        check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "audio layout");
        check(av_frame_get_buffer(sound.get(), 0), "cannot allocate an audio frame");
    }

    // Writes every packet the encoder has ready.
    void drain(AVCodecContext& codec, AVStream& stream, AVPacket& packet) {
        for (;;) {
            const int rc = avcodec_receive_packet(&codec, &packet);
            // EAGAIN means the encoder wants more input first; EOF means it has been flushed and
            // has given its last packet. Both are normal ends of the loop.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            check(rc, "encoding failed");
            // The muxer may have replaced the stream's time base when it wrote the header, so
            // encoder ticks are converted to whatever the stream now uses.
            av_packet_rescale_ts(&packet, codec.time_base, stream.time_base);
            packet.stream_index = stream.index;
            std::lock_guard lock(muxing);
            // This call takes over the packet's data and leaves the packet blank, so the same one
            // can be used for the next round. It also orders the packets of the two streams by
            // time.
            check(av_interleaved_write_frame(output.get(), &packet), "cannot write the video file");
        }
    }

    // Takes one of two routes. A frame of the video's size is converted while the previous one is
    // being encoded, and then waits its turn; a frame of another size is scaled and encoded at
    // once.
    void encodePicture(const std::uint8_t* rgba, int width, int height, bool bottomUp, double time) {
        // The time is rounded to the nearest slot. At 30 frames per second, 0.06 s gives 1.8 and
        // 0.07 s gives 2.1, both slot 2, so the second of them is dropped below.
        const std::int64_t pts = std::llround(time * video->framerate.num / video->framerate.den);
        // The waiting frame has not reached lastVideoPts yet, so both values are compared.
        if (pts <= std::max(lastVideoPts, waitingPts) || pts < 0) return;  // this slot has its frame already
        if (width == video->width && height == video->height) {
            // The frames trade places after each conversion, so `ahead` may be one the encoder was
            // given earlier and still refers to. In that case this gives it a buffer of its own
            // before it is overwritten.
            check(av_frame_make_writable(ahead.get()), "picture buffer");
            const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 4;
            // Bottom-up input starts at its last row and steps backwards: for a 4 x 3 frame the
            // rows begin at bytes 32, 16 and 0. The pixels must stay alive until wait() returns,
            // as conversion goes on in the background.
            converter.start(rgba + (bottomUp ? (height - 1) * row : 0), bottomUp ? -row : row, width, height,
                            {ahead->data[0], ahead->data[1], ahead->data[2], ahead->linesize[0], ahead->linesize[1],
                             ahead->linesize[2]});
            try {
                sendWaiting();
            } catch (...) {
                converter.wait();  // its threads still write into `ahead`
                throw;
            }
            converter.wait();
            // Only the handles trade places, no pixels are copied. The new frame is sent by the
            // next accepted frame or by close().
            std::swap(picture, ahead);
            waitingPts = pts;
            return;
        }
        // The waiting frame goes first: it comes earlier in time, and it occupies the very picture
        // that the scaler is about to fill.
        sendWaiting();
        check(av_frame_make_writable(picture.get()), "picture buffer");
        if (!scaler || width != scalerWidth || height != scalerHeight) openScaler(width, height);
        // This frame only borrows the caller's pixels. It has no buffer reference, so freeing it
        // leaves them alone.
        ffmpeg::Frame source(av_frame_alloc());
        if (!source) throw MediaError("out of memory");
        source->format = AV_PIX_FMT_RGBA;
        source->width = width;
        source->height = height;
        // Bottom-up rows are read upright through a negative stride from the last row.
        source->data[0] =
            const_cast<std::uint8_t*>(rgba) + (bottomUp ? static_cast<std::ptrdiff_t>(height - 1) * width * 4 : 0);
        source->linesize[0] = bottomUp ? -width * 4 : width * 4;
        if (fit.full()) {
            check(sws_scale_frame(scaler, picture.get(), source.get()), "cannot convert the picture");
        } else {
            // Repeated for each fitted frame, because the picture's buffer may still hold an
            // earlier frame that covered the bars.
            paintBars();
            // The converter writes into the fitted rectangle of the picture: a view that shares
            // the picture's buffer (the converter takes a frame with a buffer as allocated).
            ffmpeg::Frame view(av_frame_alloc());
            if (!view) throw MediaError("out of memory");
            view->format = AV_PIX_FMT_YUV420P;
            view->width = fit.width;
            view->height = fit.height;
            view->buf[0] = av_buffer_ref(picture->buf[0]);
            if (!view->buf[0]) throw MediaError("out of memory");
            for (int plane = 0; plane < 3; ++plane) {
                // The colour planes have half the width and height, so offsets are halved too: a
                // rectangle at y = 138 starts at luma row 138 and colour row 69. Even offsets make
                // this exact.
                const int shift = plane == 0 ? 0 : 1;
                view->linesize[plane] = picture->linesize[plane];
                view->data[plane] = picture->data[plane] +
                                    static_cast<std::ptrdiff_t>(fit.y >> shift) * picture->linesize[plane] +
                                    (fit.x >> shift);
            }
            check(sws_scale_frame(scaler, view.get(), source.get()), "cannot convert the picture");
        }
        send(pts);
    }

    void sendWaiting() {
        if (waitingPts < 0) return;
        const std::int64_t pts = waitingPts;
        // Cleared before sending, so that a send that throws does not leave the same picture
        // marked as waiting.
        waitingPts = -1;
        send(pts);
    }

    // Draining after each picture makes room in the encoder for the next one. It may yield no
    // packet at first, since the encoder can hold pictures back to look ahead.
    void send(std::int64_t pts) {
        picture->pts = pts;
        lastVideoPts = pts;
        check(avcodec_send_frame(video.get(), picture.get()), "cannot encode a picture");
        drain(*video, *videoStream, *videoPacket);
    }

    // Black outside the fitted rectangle (the bars of a letterboxed frame).
    void paintBars() {
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            const int rows = video->height >> shift, columns = video->width >> shift;
            // Black in limited-range YUV: luma 16 and neutral colour 128.
            const std::uint8_t black = plane == 0 ? 16 : 128;
            const int top = fit.y >> shift, bottom = (fit.y + fit.height) >> shift;
            const int left = fit.x >> shift, right = (fit.x + fit.width) >> shift;
            for (int y = 0; y < rows; ++y) {
                std::uint8_t* row = picture->data[plane] + static_cast<std::ptrdiff_t>(y) * picture->linesize[plane];
                // With 802 rows placed at y = 138 in a 1080-row video, luma rows 0 to 137 and 940
                // to 1079 are filled whole. On the rows between, left is 0 and right equals
                // columns, so the two side fills write nothing.
                if (y < top || y >= bottom) {
                    std::memset(row, black, static_cast<std::size_t>(columns));
                } else {
                    std::memset(row, black, static_cast<std::size_t>(left));
                    std::memset(row + right, black, static_cast<std::size_t>(columns - right));
                }
            }
        }
    }

    // The converter for frames of another size, on several threads. A frame whose shape
    // differs from the video's is scaled to fit inside it, centred, with black bars: never
    // stretched.
    void openScaler(int width, int height) {
        fit = fitInside(width, height, video->width, video->height);
        if (!fit.full())
            spdlog::warn(
                "recording: frames of {} x {} do not have the shape of the {} x {} video; letterboxed into "
                "{} x {} at ({}, {})",
                width, height, video->width, video->height, fit.width, fit.height, fit.x, fit.y);
        sws_freeContext(scaler);
        scaler = sws_alloc_context();
        if (!scaler) throw MediaError("out of memory");
        av_opt_set_int(scaler, "srcw", width, 0);
        av_opt_set_int(scaler, "srch", height, 0);
        av_opt_set_pixel_fmt(scaler, "src_format", AV_PIX_FMT_RGBA, 0);
        av_opt_set_int(scaler, "dstw", fit.width, 0);
        av_opt_set_int(scaler, "dsth", fit.height, 0);
        av_opt_set_pixel_fmt(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(scaler, "threads", 0, 0);  // one per core
        check(sws_init_context(scaler, nullptr, nullptr), "cannot convert the picture");
        // The same matrix and range as our own converter, as the stream says.
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        check(sws_setColorspaceDetails(scaler, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16), "cannot convert the picture");
        scalerWidth = width;
        scalerHeight = height;
    }

    void addAudio(const std::vector<float>& block, double time) {
        // Only the first block's time is used: 0.5 s at 48000 Hz starts the sound at sample 24000.
        // Later blocks follow on directly, counted in samples.
        if (nextAudioPts < 0) nextAudioPts = std::max<std::int64_t>(0, std::llround(time * audio->sample_rate));
        pendingAudio.insert(pendingAudio.end(), block.begin(), block.end());
        const std::size_t frameValues = static_cast<std::size_t>(audio->frame_size) * channels;
        std::size_t used = 0;
        // Whole encoder frames are taken from the front and the rest is kept. With 1024 samples a
        // frame in stereo, a block of 1500 samples holds 3000 values: 2048 are encoded and 952
        // wait for the next block. Erasing once after the loop avoids shifting the values for each
        // frame.
        while (pendingAudio.size() - used >= frameValues) {
            encodeSound(pendingAudio.data() + used, audio->frame_size);
            used += frameValues;
        }
        pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + static_cast<std::ptrdiff_t>(used));
    }

    // One encoder frame from interleaved values. A short last frame stays short where the
    // encoder allows it (so the sound ends where the music does), else it is padded with silence.
    void encodeSound(const float* interleaved, int frames) {
        check(av_frame_make_writable(sound.get()), "audio buffer");
        // Only close() passes fewer samples than a full frame, so the shortened nb_samples never
        // has to be restored.
        if (frames < audio->frame_size && (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
            sound->nb_samples = frames;
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(sound->data[c]);
            for (int i = 0; i < frames; ++i) plane[i] = interleaved[static_cast<std::size_t>(i) * channels + c];
            std::fill(plane + frames, plane + sound->nb_samples, 0.0f);
        }
        sound->pts = nextAudioPts;
        // Advances by the real samples, not by the padding.
        nextAudioPts += frames;
        check(avcodec_send_frame(audio.get(), sound.get()), "cannot encode sound");
        drain(*audio, *audioStream, *audioPacket);
    }

    // Once both workers have stopped.
    void close() {
        sendWaiting();
        if (!pendingAudio.empty()) encodeSound(pendingAudio.data(), static_cast<int>(pendingAudio.size()) / channels);
        pendingAudio.clear();
        check(avcodec_send_frame(video.get(), nullptr), "cannot flush the H.264 encoder");
        drain(*video, *videoStream, *videoPacket);
        check(avcodec_send_frame(audio.get(), nullptr), "cannot flush the AAC encoder");
        drain(*audio, *audioStream, *audioPacket);
        check(av_write_trailer(output.get()), "cannot complete the video file");
        // Checked because closing writes out buffered data and can fail, for example on a full
        // disk. It must succeed before the file is given its final name.
        check(avio_closep(&output->pb), "cannot close the video file");
    }
};

Mp4Recorder::Mp4Recorder(Mp4RecorderSettings settings, Completion onComplete)
    : settings_(std::move(settings)), onComplete_(std::move(onComplete)) {
    const auto& s = settings_;
    // Sizes must be even because the colour planes of YUV 4:2:0 have half the width and height.
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.width > 8192 || s.height > 8192)
        throw std::invalid_argument("video size must be even and from 2 to 8192");
    if (s.frameRate < 1 || s.frameRate > 240) throw std::invalid_argument("frame rate out of range");
    if (s.channels < 1 || s.channels > 8) throw std::invalid_argument("channel count out of range");
    if (s.sampleRate < 8000 || s.sampleRate > 96000) throw std::invalid_argument("sample rate out of range");
    if (s.videoBitrate <= 0 || s.keyFrameIntervalSeconds <= 0)
        throw std::invalid_argument("bitrate and key-frame interval must be positive");
    if (s.path.empty() || !s.path.has_filename()) throw std::invalid_argument("recording needs a file path");

    ffmpeg::quietLibraryLog();
    temporary_ = temporarySibling(s.path);
    encoder_ = std::make_unique<Encoder>();
    // Failing to open is reported by the exception alone; the completion handler is not called.
    // The encoder is released first so that the file is closed when it is removed, and the
    // error_code keeps a failed removal from replacing the original exception.
    try {
        encoder_->open(s, temporary_);
    } catch (...) {
        encoder_.reset();
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
        throw;
    }
    // Started last, as the workers use the encoder and the other members straight away.
    worker_ = std::thread([this] { work(); });
    audioWorker_ = std::thread([this] { workOnAudio(); });
}

// After finish() this blocks until everything queued has been encoded and the file completed.
// Without it, the workers stop after the job in hand, the partial file is removed and the
// completion handler is not called.
Mp4Recorder::~Mp4Recorder() {
    {
        std::lock_guard lock(mutex_);
        if (!finishing_) abandon_ = true;
    }
    changed_.notify_all();
    worker_.join();
    audioWorker_.join();
    if (encoder_) {  // abandoned: neither worker uses it any more
        encoder_.reset();
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
    }
}

void Mp4Recorder::enqueue(Job job, bool isVideo) {
    std::unique_lock lock(mutex_);
    if (isVideo) {
        ++queuedFrames_;
        jobs_.push_back(std::move(job));
    } else {
        audioJobs_.push_back(std::move(job));
    }
    lock.unlock();
    // Both workers and any caller waiting for room share this condition variable, so all are
    // woken; waking just one could pick a thread that has nothing to do.
    changed_.notify_all();
}

// Holds the caller back while the encoder is behind. False means the recording has failed or is
// finishing, and the frame is to be dropped without an error.
bool Mp4Recorder::waitForRoom() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queuedFrames_ < kMaxQueuedFrames || failed_ || finishing_; });
    return !failed_ && !finishing_;
}

// Hands out a buffer the video worker has finished with, so its memory is used again instead of
// being allocated for each frame. Returns an empty vector when there is none.
std::vector<std::uint8_t> Mp4Recorder::spareFrameBuffer() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> buffer;
    if (!freeBuffers_.empty()) {
        buffer = std::move(freeBuffers_.back());
        freeBuffers_.pop_back();
    }
    return buffer;
}

void Mp4Recorder::pushVideoFrame(const std::uint8_t* rgba, int width, int height, double time, bool bottomUp) {
    if (!rgba || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw std::invalid_argument("a video frame needs pixels and a size");
    // Waits before copying, so that a dropped frame costs no copy and a buffer may have been
    // returned in the meantime.
    if (!waitForRoom()) return;
    std::vector<std::uint8_t> buffer = spareFrameBuffer();
    buffer.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
    pushVideoFrame(std::move(buffer), width, height, time, bottomUp);
}

void Mp4Recorder::pushVideoFrame(std::vector<std::uint8_t>&& rgba, int width, int height, double time, bool bottomUp) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument("a video frame needs pixels and a size");
    // When the frame is dropped here, the caller's vector has not been moved from and keeps its
    // pixels.
    if (!waitForRoom()) return;
    std::vector<std::uint8_t> buffer = std::move(rgba);
    Job job;
    job.kind = Job::Kind::Video;
    job.rgba = std::move(buffer);
    job.width = width;
    job.height = height;
    job.bottomUp = bottomUp;
    job.time = time;
    enqueue(std::move(job), true);
}

// Does not wait for room, unlike the video calls. `frames` counts samples per channel: 480 frames
// of stereo are 960 floats.
void Mp4Recorder::pushAudio(const float* interleaved, int frames, double time) {
    if (frames <= 0) return;
    {
        std::lock_guard lock(mutex_);
        if (failed_ || finishing_) return;
    }
    Job job;
    job.kind = Job::Kind::Audio;
    job.audio.assign(interleaved, interleaved + static_cast<std::size_t>(frames) * settings_.channels);
    job.time = time;
    enqueue(std::move(job), false);
}

// Returns at once; the result comes later through the completion handler. The end marks go behind
// the jobs already queued, so those are still encoded. A second call does nothing.
void Mp4Recorder::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finishing_) return;
        finishing_ = true;
        jobs_.push_back(Job{});  // Kind::Finish
        audioJobs_.push_back(Job{});
    }
    changed_.notify_all();
}

bool Mp4Recorder::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

std::string Mp4Recorder::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

// The next job of a worker's queue; a Finish once the recording is abandoned.
Mp4Recorder::Job Mp4Recorder::nextJob(std::deque<Job>& queue) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !queue.empty() || abandon_; });
    // Abandoning takes precedence over jobs still in the queue, which are then left unencoded.
    if (abandon_) return Job{};
    Job job = std::move(queue.front());
    queue.pop_front();
    return job;
}

// Records the first failure of either worker; the recording takes nothing more from then on.
void Mp4Recorder::fail(const std::string& error) {
    spdlog::error("recording '{}' failed: {}", settings_.path.string(), error);
    std::lock_guard lock(mutex_);
    if (!failed_) failure_ = error;
    failed_ = true;
}

// The sound's worker: AAC encoding took nearly as long as the picture's own work on the video
// worker, so it runs beside it.
void Mp4Recorder::workOnAudio() {
    bool failed = false;
    for (;;) {
        Job job = nextJob(audioJobs_);
        if (job.kind == Job::Kind::Finish) break;
        // After a failure the queue is still emptied, so that the worker reaches its end mark.
        if (failed) continue;
        try {
            encoder_->addAudio(job.audio, job.time);
        } catch (const std::exception& e) {
            failed = true;
            fail(e.what());
        }
    }
    {
        // Set under the mutex so that the video worker cannot miss the change between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        audioStopped_ = true;
    }
    changed_.notify_all();
}

void Mp4Recorder::work() {
    bool failed = false;
    for (;;) {
        Job job = nextJob(jobs_);
        if (job.kind == Job::Kind::Finish) break;
        if (!failed) {
            try {
                encoder_->encodePicture(job.rgba.data(), job.width, job.height, job.bottomUp, job.time);
            } catch (const std::exception& e) {
                failed = true;
                fail(e.what());
            }
        }
        {
            std::lock_guard lock(mutex_);
            // Lowered only after encoding, and after a failure too, so the limit includes the
            // frame in hand and callers waiting for room are always released.
            --queuedFrames_;
            if (freeBuffers_.size() < kMaxQueuedFrames) freeBuffers_.push_back(std::move(job.rgba));
        }
        changed_.notify_all();
    }

    // The file is closed once the sound's worker has stopped too.
    bool abandoned;
    std::string error;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return audioStopped_ || abandon_; });
        abandoned = abandon_;
        // Read once the audio worker has stopped, so a failure on either side is already recorded.
        error = failure_;
    }
    if (abandoned) return;  // the destructor removes the file once both workers have stopped
    if (error.empty()) {
        try {
            // The file is completed and the encoder released before the rename, so the requested
            // path receives only a finished recording. An error here goes into the result, not
            // into failed() or failure().
            encoder_->close();
            encoder_.reset();
            std::filesystem::rename(temporary_, settings_.path);
        } catch (const std::exception& e) {
            error = e.what();
            spdlog::error("recording '{}' not completed: {}", settings_.path.string(), error);
        }
    }
    // After an error the encoder may still have the file open, so it is released before the
    // removal.
    encoder_.reset();
    if (!error.empty()) {
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
    }
    // Called on the video worker without the lock held; an empty error means success. The handler
    // must not destroy the recorder, because the destructor joins this very thread.
    if (onComplete_) onComplete_(RecordingResult{settings_.path, error});
}

}  // namespace platform
