/*
 * Turns FFmpeg error codes into text for exception messages.
 */
#include "platform/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace platform {

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Unknown codes still get a generic text, so the result can be ignored.
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace platform
