#pragma once
// One decoded frame of a video file as an RGBA picture, for thumbnails of recorded videos.
//
// time < 0 takes the default frame: the one at 1 s, or at the middle of a video shorter than
// 2 s (the first second of a greeting is often a fade-in). maxSize > 0 scales the picture down,
// keeping its shape, so that neither side exceeds it; maxSize <= 0 keeps the video's size.
// The file is outside input: MediaError when it cannot be opened, has no video or yields no
// frame. Safe to call from several threads at once.

#include <filesystem>

#include "platform/ImageCodec.h"
#include "platform/MediaError.h"

namespace platform {

Image videoThumbnail(const std::filesystem::path& file, int maxSize = -1, double time = -1);

}  // namespace platform
