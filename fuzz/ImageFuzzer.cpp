// Photo and picture bytes (PNG or JPEG) decoded whole and scaled to cover a box, as photos,
// thumbnails and package textures are. Any input must end in an image or a decode error, never
// a crash, a hang or a memory use beyond the decoder's caps.
#include "platform/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // A refused picture is an ImageError; any other exception is a fault.
    try {
        platform::decodeImage(bytes);
    } catch (const platform::ImageError&) {}
    try {
        platform::decodeImageCovering(bytes, 64, 48);
    } catch (const platform::ImageError&) {}
    return 0;
}
