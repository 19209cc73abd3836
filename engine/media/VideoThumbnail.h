#pragma once
// A thumbnail of a video file as a texture, for the creations list: one decoded frame (see
// platform::videoThumbnail for the default frame and the size limit). A file that gives no
// frame is logged and yields no texture. Blocks while it decodes.

#include <memory>
#include <string>

#include "engine/Texture2D.h"

namespace eng {

class VideoThumbnail {
public:
    // maxSize <= 0: the video's own size; time < 0: the default frame.
    static std::shared_ptr<Texture2D> load(const std::string& path, int maxSize = -1, double time = -1);
};

}  // namespace eng
