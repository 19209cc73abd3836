#pragma once
// Textures from PNG and JPEG files: decoded at once, or on a worker for routines to wait on
// (whole, or scaled down to the size they are shown at).

#include <filesystem>
#include <memory>

#include "engine/BackgroundTask.h"
#include "engine/Texture2D.h"

namespace eng {

class TextureLoader {
public:
    // Throws platform::ImageError for a malformed picture, std::filesystem errors for the file.
    static std::shared_ptr<Texture2D> loadNow(const std::filesystem::path& file);
    static std::shared_ptr<BackgroundTask<std::shared_ptr<Texture2D>>> loadAsync(const std::filesystem::path& file);
    // On a worker, scaled down to the smallest size that still covers boxWidth x boxHeight
    // pixels (platform::decodeImageCovering), with memory in proportion to that size.
    static std::shared_ptr<BackgroundTask<std::shared_ptr<Texture2D>>> loadCoveringAsync(
        const std::filesystem::path& file, int boxWidth, int boxHeight);
};

}  // namespace eng
