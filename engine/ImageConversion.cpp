/*
 * Turns a texture into the bytes of a JPEG or PNG file; both encoders go through imageOf, so the
 * check comes before the codec sees pixels.
 */
#include "engine/ImageConversion.h"

#include <stdexcept>

#include "platform/ImageCodec.h"

namespace eng {

namespace {
platform::Image imageOf(const Texture2D& texture) {
    // Past this check width and height are both at least 1.
    if (texture.isDestroyed() || texture.width() <= 0 || texture.height() <= 0)
        throw std::invalid_argument("cannot encode an empty or destroyed texture");
    return platform::Image{texture.width(), texture.height(), texture.pixels()};
}
}  // namespace

std::vector<std::uint8_t> ImageConversion::encodeToJpg(const Texture2D& texture, int quality) {
    return platform::encodeJpeg(imageOf(texture), quality);
}

std::vector<std::uint8_t> ImageConversion::encodeToPng(const Texture2D& texture, platform::PngCompression compression) {
    return platform::encodePng(imageOf(texture), compression);
}

}  // namespace eng
