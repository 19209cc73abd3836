#pragma once
// Owning handles for FFmpeg's C objects, so that every early return and exception frees them.
// Used by the media classes of this folder only.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::ffmpeg {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

}  // namespace platform::ffmpeg

#include <filesystem>
#include <string>

#include "platform/MediaError.h"

namespace platform::ffmpeg {

// FFmpeg prints warnings about damaged input on its own; the media classes report failures
// themselves, so FFmpeg itself logs only fatal errors.
inline void quietLibraryLog() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)once;
}

// A path as FFmpeg's file protocol URL: without the "file:" prefix a path such as
// "concat:a|b" or "http://..." would be taken as another protocol.
inline std::string fileUrl(const std::filesystem::path& file) { return "file:" + file.string(); }

// Opens a media file and reads its stream information. Throws MediaError.
inline Input openInput(const std::filesystem::path& file) {
    quietLibraryLog();
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_open_input(&raw, fileUrl(file).c_str(), nullptr, nullptr); rc < 0)
        throw MediaError("cannot open '" + file.string() + "': " + ffmpegErrorText(rc));
    Input input(raw);
    if (int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0)
        throw MediaError("cannot read the streams of '" + file.string() + "': " + ffmpegErrorText(rc));
    return input;
}

struct OpenedStream {
    int index = -1;
    Codec decoder;
};

// The file's best stream of the given type with an opened decoder. Throws MediaError.
inline OpenedStream openBestStream(AVFormatContext& input, AVMediaType type, const std::filesystem::path& file,
                                   int threads = 1) {
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(&input, type, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        throw MediaError("'" + file.string() + "' has no " + av_get_media_type_string(type) +
                         " stream that can be decoded");
    Codec decoder(avcodec_alloc_context3(codec));
    if (!decoder) throw MediaError("out of memory for a decoder");
    if (int rc = avcodec_parameters_to_context(decoder.get(), input.streams[index]->codecpar); rc < 0)
        throw MediaError("bad stream parameters in '" + file.string() + "': " + ffmpegErrorText(rc));
    decoder->thread_count = threads;
    if (int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0)
        throw MediaError("cannot open the decoder for '" + file.string() + "': " + ffmpegErrorText(rc));
    return {index, std::move(decoder)};
}

}  // namespace platform::ffmpeg
