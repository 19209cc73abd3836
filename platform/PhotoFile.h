#pragma once
// A photo from the user's gallery as RGBA8, the way a person sees it: the EXIF orientation that
// cameras write into a JPEG (the sensor's rows stored as they came, with a tag saying how to turn
// them) is applied, so a phone photo taken upright comes out upright. Everything that
// decodeImageFile refuses (not a picture, truncated or damaged, dimensions over the caps, a file
// over 256 MiB) is refused here the same way.

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/ImageCodec.h"

namespace platform {

// The orientation tag (1 to 8) of a JPEG's EXIF block; 1 (as stored) when there is no block, no
// tag, a value out of range or a block that cannot be read. Never reads past the bytes.
int exifOrientation(std::span<const std::uint8_t> jpeg);

// The picture turned and mirrored as the tag says: 2 mirrored, 3 turned half round, 4 flipped,
// 5 transposed, 6 turned a quarter clockwise, 7 transversed, 8 turned a quarter anticlockwise.
Image applyOrientation(const Image& stored, int orientation);

Image decodePhoto(std::span<const std::uint8_t> bytes);
Image decodePhotoFile(const std::filesystem::path& file);

}  // namespace platform
