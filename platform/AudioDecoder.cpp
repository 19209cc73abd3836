/*
 * Reads a file packet by packet, decodes the packets of its best audio stream and passes the
 * frames to a FloatConverter, which appends converted samples straight to the result. Damaged
 * packets are counted and passed over, while a failed conversion or too long a result throws. At
 * the end the decoder is drained first and the resampler second, because the decoder's last frames
 * still go through the resampler.
 */
#include "platform/AudioDecoder.h"

#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "platform/FfmpegHandles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace platform {

namespace {

// Converts decoded frames of whatever format the decoder gives into the target format,
// appending to `out`. Rebuilt whenever the incoming format changes.
class FloatConverter {
public:
    // Samples go into the caller's vector by reference, so it must outlive the converter.
    FloatConverter(int rate, int channels, std::vector<float>& out) : rate_(rate), channels_(channels), out_(out) {
        av_channel_layout_default(&layout_, channels);
    }
    ~FloatConverter() {
        av_channel_layout_uninit(&layout_);
        av_channel_layout_uninit(&inLayout_);
    }
    FloatConverter(const FloatConverter&) = delete;
    FloatConverter& operator=(const FloatConverter&) = delete;

    void convert(const AVFrame& frame) {
        if (!swr_ || frame.sample_rate != inRate_ || frame.format != inFormat_ ||
            av_channel_layout_compare(&frame.ch_layout, &inLayout_) != 0) {
            // The old resampler gives up its held samples before it is replaced, or they would be
            // lost. On the first frame there is none and this does nothing.
            flush();
            reopen(frame);
        }
        // extended_data lists every channel's plane, also where a planar frame has more channels
        // than the data array has places.
        run(const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    }

    // Drains what the resampler still holds (its filter delay).
    void flush() {
        // Null input tells libswresample that no more is coming and makes it hand out what it
        // holds.
        if (swr_) run(nullptr, 0);
    }

private:
    void reopen(const AVFrame& frame) {
        av_channel_layout_uninit(&inLayout_);
        if (frame.ch_layout.nb_channels <= 0) throw MediaError("a decoded frame has no channels");
        if (av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0) throw MediaError("out of memory");
        // A stream that does not name its channel order gets the default order for its count.
        if (inLayout_.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = inLayout_.nb_channels;
            av_channel_layout_uninit(&inLayout_);
            av_channel_layout_default(&inLayout_, n);
        }
        inRate_ = frame.sample_rate;
        inFormat_ = frame.format;
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &layout_, AV_SAMPLE_FMT_FLT, rate_, &inLayout_,
                                     static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr);
        // Ownership is taken before rc is tested, so a throw below still frees the context.
        swr_.reset(raw);
        if (rc >= 0) rc = swr_init(swr_.get());
        if (rc < 0) throw MediaError("cannot convert the audio format: " + ffmpegErrorText(rc));
    }

    void run(const uint8_t** in, int inFrames) {
        // An upper bound for the output: the vector grows to it and is cut back to what was
        // written. In stereo, room 1200 and got 1152 mean 2400 values added, then cut to 2304.
        const int room = swr_get_out_samples(swr_.get(), inFrames);
        if (room <= 0) return;
        const std::size_t start = out_.size();
        // Tested on the bound before the vector grows, so an overlong file is refused before more
        // memory is taken.
        if ((start + static_cast<std::size_t>(room) * channels_) / channels_ > maxFrames())
            throw MediaError("the audio is longer than " + std::to_string(static_cast<int>(kMaxDecodedSeconds)) + " s");
        out_.resize(start + static_cast<std::size_t>(room) * channels_);
        // Taken after the resize, which may move the data. Interleaved output needs just this one
        // pointer.
        uint8_t* dst = reinterpret_cast<uint8_t*>(out_.data() + start);
        const int got = swr_convert(swr_.get(), &dst, room, in, inFrames);
        if (got < 0) throw MediaError("audio conversion failed: " + ffmpegErrorText(got));
        out_.resize(start + static_cast<std::size_t>(got) * channels_);
    }

    // At 44,100 Hz this is 900 * 44100 = 39,690,000 frames, about 318 MB of stereo floats.
    std::size_t maxFrames() const { return static_cast<std::size_t>(kMaxDecodedSeconds * rate_); }

    int rate_, channels_;
    std::vector<float>& out_;
    AVChannelLayout layout_{};
    AVChannelLayout inLayout_{};
    int inRate_ = 0, inFormat_ = -1;
    ffmpeg::Resampler swr_;
};

}  // namespace

DecodedAudio decodeAudioFile(const std::filesystem::path& file, int sampleRate, int channels) {
    if (channels < 1 || channels > 8) throw std::invalid_argument("channel count out of range");
    if (sampleRate < 8000 || sampleRate > 192000) throw std::invalid_argument("sample rate out of range");

    ffmpeg::Input input = ffmpeg::openInput(file);
    ffmpeg::OpenedStream stream = ffmpeg::openBestStream(*input, AVMEDIA_TYPE_AUDIO, file);

    DecodedAudio audio;
    audio.sampleRate = sampleRate;
    audio.channels = channels;
    FloatConverter converter(sampleRate, channels, audio.samples);
    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Frame frame(av_frame_alloc());
    if (!packet || !frame) throw MediaError("out of memory");

    // One packet may give no frame or several, so this reads until the decoder wants more input
    // (EAGAIN) or is drained (EOF). Another error counts as one damaged packet.
    const auto receiveAll = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(stream.decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) {
                ++audio.skippedPackets;
                return;
            }
            converter.convert(*frame);
            av_frame_unref(frame.get());
        }
    };

    int rc;
    while ((rc = av_read_frame(input.get(), packet.get())) >= 0) {
        // Packets of other streams, such as an embedded cover picture, are passed over.
        if (packet->stream_index == stream.index) {
            if (avcodec_send_packet(stream.decoder.get(), packet.get()) < 0)
                ++audio.skippedPackets;
            else
                receiveAll();
        }
        // Done for passed-over packets too: the packet object is reused, and its buffer must be
        // released before the next read.
        av_packet_unref(packet.get());
    }
    // A read error is not fatal; what was decoded before it is kept.
    if (rc != AVERROR_EOF) spdlog::warn("audio file '{}' ends early: {}", file.string(), ffmpegErrorText(rc));
    // A null packet puts the decoder into draining, so that the next receiveAll collects the
    // frames it still holds.
    avcodec_send_packet(stream.decoder.get(), nullptr);
    receiveAll();
    converter.flush();

    // Also reached when the file opened well but none of its packets gave a frame.
    if (audio.samples.empty()) throw MediaError("'" + file.string() + "' holds no audio that can be decoded");
    if (audio.skippedPackets > 0)
        spdlog::warn("audio file '{}': {} damaged packets skipped", file.string(), audio.skippedPackets);
    audio.samples.shrink_to_fit();
    return audio;
}

}  // namespace platform
