#pragma once
// PNG files of RGBA pictures (rows top to bottom): screenshots and test goldens. Writing goes
// to a temporary file renamed into place, so a failed write leaves no half-written picture.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace eng {

class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

class PngFile {
public:
    static void write(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba);
    static RgbaPicture read(const std::filesystem::path& file);
};

}  // namespace eng
