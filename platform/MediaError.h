#pragma once
// The error of the media classes (audio decoding, MP4 recording, video thumbnails): what failed,
// with FFmpeg's reason where it gave one.

#include <stdexcept>
#include <string>

namespace platform {

class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// FFmpeg's text for an AVERROR code.
std::string ffmpegErrorText(int code);

}  // namespace platform
