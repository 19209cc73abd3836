#include "platform/PhotoFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "crop/PhotoTestSupport.h"

namespace {

using namespace phototest;

const std::uint8_t* pixel(const platform::Image& image, int x, int y) {
    return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// A camera's stored picture (48 x 32: red, green over blue, white) with each orientation tag
// comes out as a person sees it; the colours expected at the four quarters are read off by hand.
TEST(PhotoFile, EachExifOrientationComesOutUpright) {
    struct Case {
        int orientation;
        int width, height;
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {0, 48, 32, kRed, kGreen, kBlue, kWhite},  // no EXIF block
        {1, 48, 32, kRed, kGreen, kBlue, kWhite},  // as stored
        {2, 48, 32, kGreen, kRed, kWhite, kBlue},  // mirrored
        {3, 48, 32, kWhite, kBlue, kGreen, kRed},  // half round
        {4, 48, 32, kBlue, kWhite, kRed, kGreen},  // flipped
        {5, 32, 48, kRed, kBlue, kGreen, kWhite},  // transposed
        {6, 32, 48, kBlue, kRed, kWhite, kGreen},  // a quarter clockwise (a phone held upright)
        {7, 32, 48, kWhite, kGreen, kBlue, kRed},  // transversed
        {8, 32, 48, kGreen, kWhite, kRed, kBlue},  // a quarter anticlockwise
    };
    const auto stored = quadrants(48, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const auto jpeg = jpegWithOrientation(stored, c.orientation);
        EXPECT_EQ(platform::exifOrientation(jpeg), c.orientation == 0 ? 1 : c.orientation);
        const platform::Image upright = platform::decodePhoto(jpeg);
        ASSERT_EQ(upright.width, c.width);
        ASSERT_EQ(upright.height, c.height);
        const int qx = c.width / 4, qy = c.height / 4;
        EXPECT_TRUE(near(pixel(upright, qx, qy), c.topLeft));
        EXPECT_TRUE(near(pixel(upright, c.width - 1 - qx, qy), c.topRight));
        EXPECT_TRUE(near(pixel(upright, qx, c.height - 1 - qy), c.bottomLeft));
        EXPECT_TRUE(near(pixel(upright, c.width - 1 - qx, c.height - 1 - qy), c.bottomRight));
    }
}

// A damaged EXIF block never reads outside the file and counts as "as stored".
TEST(PhotoFile, DamagedExifBlocksReadAsStored) {
    const auto jpeg = jpegWithOrientation(quadrants(16, 16), 6);
    const auto exif = exifOrientationBlock(6);
    std::size_t at = 0;
    while (at + exif.size() <= jpeg.size() &&
           !std::equal(exif.begin(), exif.end(), jpeg.begin() + static_cast<long>(at)))
        ++at;
    ASSERT_LT(at + exif.size(), jpeg.size());
    struct Damage {
        const char* what;
        std::size_t offset;  // inside the block
        std::uint8_t value;
    };
    for (const Damage& d :
         {Damage{"byte order", 6, 'X'}, Damage{"IFD offset far away", 10, 0xF0}, Damage{"no value", 20, 0},
          Damage{"value out of range", 24, 9}, Damage{"wrong type", 18, 4}}) {
        SCOPED_TRACE(d.what);
        auto damaged = jpeg;
        damaged[at + d.offset] = d.value;
        EXPECT_EQ(platform::exifOrientation(damaged), 1);
    }
    // Cut inside the marker segments: no tag, and no read past the end.
    for (std::size_t cut : {std::size_t{2}, std::size_t{5}, at + 12})
        EXPECT_EQ(platform::exifOrientation(std::span(jpeg.data(), cut)), 1);
}

// What is refused: not a picture, a truncated one, one over the size caps.
TEST(PhotoFile, BadFilesAreRefused) {
    tooltest::ScratchDir dir;
    const auto jpeg = jpegWithOrientation(quadrants(64, 64), 6);
    write(dir.path() / "notes.jpg", {'h', 'e', 'l', 'l', 'o'});
    write(dir.path() / "cut.jpg",
          std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
    // A PNG header that declares 20000 x 20000 pixels.
    auto png = platform::encodePng(quadrants(8, 8));
    for (int i : {16, 20}) {
        png[i] = 0, png[i + 1] = 0, png[i + 2] = 0x4e, png[i + 3] = 0x20;
    }
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));  // the header's own check
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    write(dir.path() / "huge.png", png);
    for (const char* name : {"notes.jpg", "cut.jpg", "huge.png"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(platform::decodePhotoFile(dir.path() / name), platform::ImageError);
    }
    EXPECT_THROW(platform::decodePhotoFile(dir.path() / "missing.jpg"), std::filesystem::filesystem_error);
}

}  // namespace
