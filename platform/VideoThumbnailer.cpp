/*
 * Opens a video, seeks near the wanted time and decodes forward until a frame covers it, then
 * scales that frame to an RGBA image. Each decoded frame replaces the one kept before, so a time
 * past the end still yields the last frame. All state is local to the call.
 */
#include "platform/VideoThumbnailer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/FfmpegHandles.h"

namespace platform {

namespace {

// In seconds: a 1.5 s video gives 0.75, and an unknown duration gives 0, the first frame.
double defaultTime(const AVFormatContext& input) {
    const double duration = input.duration > 0 ? static_cast<double>(input.duration) / AV_TIME_BASE : 0;
    return duration >= 2 ? 1.0 : duration / 2;
}

Image toRgba(const AVFrame& frame, int maxSize) {
    int width = frame.width, height = frame.height;
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension)
        throw MediaError("video frame size out of range");
    if (maxSize > 0 && std::max(width, height) > maxSize) {
        // The longer side becomes maxSize: 1920 x 1080 with 320 gives 320 x 180. The lower bound
        // of 1 keeps a very narrow picture from rounding to an empty side.
        const double scale = static_cast<double>(maxSize) / std::max(width, height);
        width = std::max(1, static_cast<int>(std::lround(width * scale)));
        height = std::max(1, static_cast<int>(std::lround(height * scale)));
    }
    ffmpeg::Scaler scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width,
                                         height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) throw MediaError("cannot convert the video frame");
    // swscale writes with SIMD stores that may pass a tight row's end: convert into FFmpeg's own
    // padded buffer, then copy the rows out.
    ffmpeg::Frame rgba(av_frame_alloc());
    if (!rgba) throw MediaError("out of memory");
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = width;
    rgba->height = height;
    if (int rc = av_frame_get_buffer(rgba.get(), 0); rc < 0) throw MediaError("out of memory for a frame");
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, rgba->data, rgba->linesize);
    Image image;
    image.width = width;
    image.height = height;
    // Rows in the padded buffer may be further apart than `row`, so each is copied on its own.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(row * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.rgba.data() + row * y, rgba->data[0] + static_cast<std::ptrdiff_t>(rgba->linesize[0]) * y,
                    row);
    return image;
}

}  // namespace

Image videoThumbnail(const std::filesystem::path& file, int maxSize, double time) {
    ffmpeg::Input input = ffmpeg::openInput(file);
    ffmpeg::OpenedStream stream = ffmpeg::openBestStream(*input, AVMEDIA_TYPE_VIDEO, file, 0);
    const AVStream& s = *input->streams[stream.index];
    if (time < 0) time = defaultTime(*input);

    // Seek to the key frame at or before the time, then decode up to the frame that covers it.
    const std::int64_t target =
        av_rescale_q(static_cast<std::int64_t>(time * AV_TIME_BASE), AV_TIME_BASE_Q, s.time_base) +
        (s.start_time == AV_NOPTS_VALUE ? 0 : s.start_time);
    // At time 0 reading simply begins at the start of the file.
    if (time > 0) av_seek_frame(input.get(), stream.index, target, AVSEEK_FLAG_BACKWARD);

    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Frame frame(av_frame_alloc()), kept(av_frame_alloc());
    if (!packet || !frame || !kept) throw MediaError("out of memory");
    bool haveFrame = false;
    // Returning false means the decoder needs more packets or has no more frames; `kept` then
    // holds the newest frame so far.
    const auto takeFrames = [&]() -> bool {  // true once the frame at the time is in `kept`
        while (avcodec_receive_frame(stream.decoder.get(), frame.get()) >= 0) {
            // av_frame_move_ref expects an empty destination, so the previous frame is released
            // first.
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            const std::int64_t pts = kept->best_effort_timestamp;
            // A frame covers its start but not its end: with a target of 91800 and 3000-tick
            // frames, the one at 88800 ends exactly there and is passed over, and the one at 91800
            // is taken. A frame without a timestamp cannot be compared and is accepted at once.
            if (pts == AV_NOPTS_VALUE || pts + kept->pkt_duration > target) return true;
        }
        return false;
    };
    bool done = false;
    while (!done && av_read_frame(input.get(), packet.get()) >= 0) {
        // A packet the decoder refuses is skipped and reading goes on.
        if (packet->stream_index == stream.index && avcodec_send_packet(stream.decoder.get(), packet.get()) >= 0)
            done = takeFrames();
        av_packet_unref(packet.get());
    }
    if (!done) {
        // The file ended before the target was covered; the null packet brings out the frames the
        // decoder still holds.
        avcodec_send_packet(stream.decoder.get(), nullptr);
        takeFrames();
    }
    if (!haveFrame) throw MediaError("'" + file.string() + "' gives no video frame");
    return toRgba(*kept, maxSize);
}

}  // namespace platform
