#pragma once
// Photos made for the tests: a picture of four coloured quadrants, written as PNG or as a JPEG
// that carries an EXIF orientation tag (libjpeg with an APP1 block, as a camera writes it).

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ImageCodec.h"
#include "tools/ToolTestSupport.h"

namespace phototest {

struct Rgb {
    std::uint8_t r, g, b;
};
inline constexpr Rgb kRed{230, 20, 20}, kGreen{20, 200, 40}, kBlue{30, 40, 220}, kWhite{250, 250, 250};

// Top-left red, top-right green, bottom-left blue, bottom-right white.
inline platform::Image quadrants(int width, int height) {
    platform::Image image{width, height, {}};
    image.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const Rgb c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
            image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, 255});
        }
    return image;
}

// The EXIF block of one orientation tag: "Exif\0\0", a little-endian TIFF header, IFD0 with the
// tag (SHORT, one value), no next IFD.
inline std::vector<std::uint8_t> exifOrientationBlock(int orientation) {
    std::vector<std::uint8_t> b{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
    const std::uint8_t entry[12] = {0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0};
    b.insert(b.end(), entry, entry + 12);
    b.insert(b.end(), {0, 0, 0, 0});
    return b;
}

// A JPEG (quality 95) of the picture, with an EXIF orientation block unless orientation is 0.
inline std::vector<std::uint8_t> jpegWithOrientation(const platform::Image& image, int orientation) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation > 0) {
        const auto exif = exifOrientationBlock(orientation);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x) * 3 + c] =
                    image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + c];
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

inline void write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    tooltest::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

// Whether a colour is near another (JPEG and scaling move colours a little).
inline bool near(const std::uint8_t* px, Rgb c, int tolerance = 40) {
    return std::abs(px[0] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance &&
           std::abs(px[2] - c.b) <= tolerance;
}

}  // namespace phototest
