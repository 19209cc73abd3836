#pragma once
// Encoding textures as image files (PNG, JPEG), for thumbnails and crop captures.

#include <cstdint>
#include <vector>

#include "engine/Texture2D.h"
#include "platform/ImageCodec.h"

namespace eng {

class ImageConversion {
public:
    static constexpr int kDefaultJpegQuality = 75;
    // quality 1..100. A destroyed or empty texture throws std::invalid_argument.
    static std::vector<std::uint8_t> encodeToJpg(const Texture2D& texture, int quality = kDefaultJpegQuality);
    static std::vector<std::uint8_t> encodeToPng(
        const Texture2D& texture, platform::PngCompression compression = platform::PngCompression::Small);
};

}  // namespace eng
