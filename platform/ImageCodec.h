#pragma once
// PNG and JPEG decoding to RGBA8 and encoding from it, on libpng and libjpeg-turbo, hardened for
// pictures from a server or a user's gallery:
//
// - Library errors never abort the process or print on their own: both libraries report through
//   handlers that longjmp back and turn into ImageError.
// - Declared dimensions are checked before any pixel memory is allocated: at most
//   kMaxImageDimension on either side and kMaxImagePixels in all. libpng also gets the same
//   limits through png_set_user_limits and caps on ancillary chunk memory; a progressive JPEG may
//   not have more than kMaxJpegScans scans (a known way to make decoding take forever).
// - Truncated or damaged data is an error, never a half image: a PNG must be read through to its
//   IEND chunk, and a JPEG warning about damaged or missing data (premature end, bad Huffman
//   code, a segment cut short, lost restart markers) fails the decode instead of filling the rest
//   with grey.
//
// Decoding gives RGBA8, rows top to bottom. PNG: palette (with tRNS transparency), grey, grey +
// alpha, RGB, RGBA, 1 to 16 bits per channel (16-bit scaled to 8), interlaced or not, all become
// RGBA8. JPEG: grey and YCbCr/RGB colour become opaque RGBA; CMYK and YCCK (Adobe) are converted
// to RGB without colour management, taking the channels as inverted when an Adobe marker is
// present, as Adobe applications write them. Colour profiles and gamma are ignored.
//
// All functions are pure and safe to call from several threads at once.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace platform {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxImageDimension = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 64ull * 1024 * 1024;
inline constexpr int kMaxJpegScans = 500;

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Decodes a PNG or JPEG, told apart by its signature. Throws ImageError for anything else, for
// damaged or truncated data and for dimensions over the caps.
Image decodeImage(std::span<const std::uint8_t> bytes);

// Reads the whole file and decodes it. A file that cannot be read throws
// std::filesystem::filesystem_error (so that callers can tell a missing file from a bad
// picture); a bad picture throws ImageError, as does a file over 256 MiB.
Image decodeImageFile(const std::filesystem::path& file);

// Decodes like decodeImage, scaled down (never up) by one factor for both sides to the smallest
// size that still covers boxWidth x boxHeight (sides under 16 count as 16), so that drawing the
// result over a rectangle of that size loses nothing; a picture so elongated that covering would
// take more than 4 Mi pixels is made smaller still. Rows are folded into the result as they are
// decoded (each result pixel the mean of the pixels it covers) and a JPEG is first reduced by the
// decoder's own scaling, so memory while decoding is in proportion to the result, not to the
// picture. The same caps and errors as decodeImage; a box side below 1 is std::invalid_argument.
Image decodeImageCovering(std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight);
Image decodeImageFileCovering(const std::filesystem::path& file, int boxWidth, int boxHeight);

// Encoders. An image whose size and pixel buffer disagree, that is empty, or whose dimensions
// exceed the caps is the caller's bug: std::invalid_argument. quality: 1 to 100, else
// std::invalid_argument. JPEG has no alpha: it is dropped (the colour is written as it is).
// PNG: Small packs hard (pictures that are shipped); Fast takes about a sixth of the time for a
// file up to twice the size (pictures written while the user waits, such as crops).
enum class PngCompression { Small, Fast };
std::vector<std::uint8_t> encodePng(const Image& image, PngCompression compression = PngCompression::Small);
std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality = 75);

}  // namespace platform
