/*
 * Decodes one frame through the platform layer and moves its pixels into a new texture, turning a
 * thrown std::exception into a warning and a null result.
 */
#include "engine/media/VideoThumbnail.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "platform/VideoThumbnailer.h"

namespace eng {

std::shared_ptr<Texture2D> VideoThumbnail::load(const std::string& path, int maxSize, double time) {
    try {
        platform::Image image = platform::videoThumbnail(path, maxSize, time);
        // The texture takes the file's stem as its name: "videos/run.mp4" gives "run".
        return std::make_shared<Texture2D>(image.width, image.height, std::move(image.rgba),
                                           std::filesystem::path(path).stem().string());
    } catch (const std::exception& e) {
        spdlog::warn("no thumbnail for '{}': {}", path, e.what());
        return nullptr;
    }
}

}  // namespace eng
