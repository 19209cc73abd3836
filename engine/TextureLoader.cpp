/*
 * Turns picture files into textures named after the file, without its folder. Both async variants
 * do the decoding inside a background task and differ only in whether the picture is scaled while
 * it is decoded.
 */
#include "engine/TextureLoader.h"

#include "platform/ImageCodec.h"

namespace eng {

std::shared_ptr<Texture2D> TextureLoader::loadNow(const std::filesystem::path& file) {
    // Checked first so that a missing file raises a filesystem error, not a decoding one.
    if (!std::filesystem::exists(file))
        throw std::filesystem::filesystem_error("no such picture", file,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    platform::Image image = platform::decodeImageFile(file);
    return std::make_shared<Texture2D>(image.width, image.height, std::move(image.rgba), file.filename().string());
}

std::shared_ptr<BackgroundTask<std::shared_ptr<Texture2D>>> TextureLoader::loadAsync(
    const std::filesystem::path& file) {
    // The path is captured by value, because the caller's reference may be gone when the worker
    // runs.
    return BackgroundTask<std::shared_ptr<Texture2D>>::run([file] { return loadNow(file); });
}

std::shared_ptr<BackgroundTask<std::shared_ptr<Texture2D>>> TextureLoader::loadCoveringAsync(
    const std::filesystem::path& file, int boxWidth, int boxHeight) {
    return BackgroundTask<std::shared_ptr<Texture2D>>::run([file, boxWidth, boxHeight] {
        // There is no existence check here, so how a missing file is reported is up to the
        // decoder.
        platform::Image image = platform::decodeImageFileCovering(file, boxWidth, boxHeight);
        return std::make_shared<Texture2D>(image.width, image.height, std::move(image.rgba), file.filename().string());
    });
}

}  // namespace eng
