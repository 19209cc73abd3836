/*
 * Writes and reads 8-bit RGBA pictures with libpng, rows from top to bottom without padding.
 * Writing goes to a temporary file that is renamed once complete, so a failure leaves an existing
 * target untouched. Reading uses libpng's simplified API, which converts other PNG formats to
 * RGBA.
 */
#include "engine/render/PngFile.h"

#include <cstdio>
#include <memory>

#include <png.h>

namespace eng {

namespace {
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
}  // namespace

void PngFile::write(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba) {
    // The size must match exactly: 2 x 3 pixels need 24 bytes. Widening to size_t first keeps the
    // product from overflowing int.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
        throw PngError("picture size does not match its pixels");
    // The temporary file lies beside the target, so the rename stays within one file system.
    const std::filesystem::path temp = file.string() + ".part";
    {
        FilePtr f(std::fopen(temp.c_str(), "wb"));
        if (!f) throw PngError("cannot write " + temp.string());
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info) {
            png_destroy_write_struct(&png, &info);
            throw PngError("libpng did not start");
        }
        // Built before setjmp, so that a jump back skips no destructor. The entries point into
        // `rgba`; no pixels are copied.
        std::vector<png_bytep> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            rows[static_cast<std::size_t>(y)] =
                const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4);
        // setjmp first returns 0; a libpng error in the calls below jumps back here with a nonzero
        // value.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            f.reset();
            std::filesystem::remove(temp);
            throw PngError("writing " + file.string() + " failed");
        }
        png_init_io(png, f.get());
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 6);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Data may still sit in the stdio buffer, so a full disk can show up only here, before the
        // rename.
        if (std::fflush(f.get()) != 0) {
            f.reset();
            std::filesystem::remove(temp);
            throw PngError("writing " + file.string() + " failed");
        }
    }
    // The block above has closed the file by now.
    std::filesystem::rename(temp, file);
}

RgbaPicture PngFile::read(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header, so the size limit applies before pixel memory is allocated. At 16384
    // x 16384 that is 1 GiB.
    if (!png_image_begin_read_from_file(&image, file.c_str())) throw PngError(file.string() + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    if (image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        throw PngError(file.string() + ": picture too large");
    }
    RgbaPicture out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, matching the size reserved above.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        throw PngError(file.string() + ": " + image.message);
    }
    return out;
}

}  // namespace eng
