#pragma once
// Textures from PNG and JPEG files: decoded at once, or on a worker for routines to wait on.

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
};

}  // namespace eng
