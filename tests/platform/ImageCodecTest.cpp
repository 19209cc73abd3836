/*
 * Checks the picture decoders and encoders against pixels that are known beforehand. Round trips
 * cover the module's own encoders, while pictures written directly with libpng and libjpeg cover
 * layouts that those round trips do not reach, such as palettes, 16-bit samples, Adam7 and CMYK.
 * Broken inputs are made by cutting or patching valid files, with checksums recomputed where the
 * damage should lie elsewhere. The tests also fix the kinds of error: ImageError for bad picture
 * data, std::invalid_argument for bad arguments, and a filesystem error for a path that cannot be
 * read as a regular file.
 */
#include "platform/ImageCodec.h"

#include "tools/ToolTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

namespace fs = std::filesystem;
using platform::Image;
using platform::ImageError;
using Bytes = std::vector<std::uint8_t>;

// Red rises from left to right, green from top to bottom and blue along the diagonal, so swapped
// axes or channels show up. max(1, ...) avoids a division by zero for a side of one pixel. With
// varyAlpha some pixels are fully transparent yet coloured: in a 1 x 300 picture row 256 has alpha
// 768 & 0xff = 0 and green 218.
Image gradient(int width, int height, bool varyAlpha) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.rgba.push_back(static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)));
            image.rgba.push_back(static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)));
            image.rgba.push_back(static_cast<std::uint8_t>((x + y) * 127 / std::max(1, width + height - 2)));
            image.rgba.push_back(varyAlpha ? static_cast<std::uint8_t>((x * 7 + y * 3) & 0xff) : 255);
        }
    }
    return image;
}

// The standard fixes the output of mt19937 for a given seed, so a seed yields the same bytes in
// every run.
Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() & 0xff);
    return bytes;
}

// Pixels as "r,g,b,a r,g,b,a ..." so that a mismatch shows readably.
std::string pixels(const Image& image) {
    std::string text;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        if (i) text += ' ';
        text += std::to_string(image.rgba[i]) + "," + std::to_string(image.rgba[i + 1]) + "," +
                std::to_string(image.rgba[i + 2]) + "," + std::to_string(image.rgba[i + 3]);
    }
    return text;
}

// ---------------------------------------------------------------- PNGs made with libpng itself

struct PngLayout {
    // The tests fill this struct by position, so changing the order of its fields would change or
    // break their cases.
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    int interlace;
    std::vector<Bytes> rows;  // raw rows as libpng takes them (packed, 16-bit big-endian)
    std::vector<png_color> palette;
    Bytes transparency;  // tRNS: alpha per palette entry
    std::optional<png_color_16> transparentColour;
};

// libpng calls this with each piece of output; the io pointer is the Bytes passed to
// png_set_write_fn.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

bool writeLayout(png_structp png, png_infop info, const PngLayout* layout, Bytes* out, png_bytepp rows) {
    // libpng reports an error by jumping back here, so this line must come before the calls that
    // can fail. A jump must not skip destructors of C++ objects, which is why the vectors live in
    // makePng and this function receives pointers to them.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendToBytes, nullptr);
    png_set_IHDR(png, info, layout->width, layout->height, layout->bitDepth, layout->colorType, layout->interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout->palette.empty()) {
        png_set_PLTE(png, info, layout->palette.data(), static_cast<int>(layout->palette.size()));
    }
    // tRNS has two forms: a list of alphas for the first palette entries, or one colour that
    // counts as transparent in grey and RGB pictures.
    if (!layout->transparency.empty() || layout->transparentColour) {
        png_color_16 colour = layout->transparentColour.value_or(png_color_16{});
        png_set_tRNS(png, info, layout->transparency.empty() ? nullptr : layout->transparency.data(),
                     static_cast<int>(layout->transparency.size()), layout->transparentColour ? &colour : nullptr);
    }
    png_write_info(png, info);
    // Takes whole rows even for Adam7 and runs the interlace passes itself.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

Bytes makePng(const PngLayout& layout) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng wants pointers to writable rows while the layout is const, hence the copy. It has to
    // outlive the write, since rows only points into it.
    std::vector<Bytes> rowsCopy = layout.rows;
    std::vector<png_bytep> rows;
    for (Bytes& row : rowsCopy) rows.push_back(row.data());
    Bytes out;
    const bool ok = writeLayout(png, info, &layout, &out, rows.data());
    // Reached after success and after failure alike, because writeLayout turns the jump into a
    // return value.
    png_destroy_write_struct(&png, &info);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // Bytes cannot do.
    EXPECT_TRUE(ok) << "libpng could not write the test picture";
    return out;
}

// Writes the high byte first, as PNG stores 16-bit samples: 128 * 257 = 0x8080 becomes 0x80, 0x80.
// A sample of v * 257 therefore has v in both bytes and should decode to exactly v.
Bytes be16(std::initializer_list<unsigned> samples) {
    Bytes row;
    for (unsigned s : samples) {
        row.push_back(static_cast<std::uint8_t>(s >> 8));
        row.push_back(static_cast<std::uint8_t>(s & 0xff));
    }
    return row;
}

// ------------------------------------------------------------ JPEGs made with libjpeg itself

struct JpegLayout {
    int width;
    int height;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    J_COLOR_SPACE space;
    // width * height * components bytes, with the rows following each other without padding.
    Bytes samples;
    enum Scans { Sequential, Progressive, TooMany } scans;  // TooMany: a valid script of 568 scans
};

Bytes makeJpeg(const JpegLayout& layout) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);  // valid input only: the default handler would exit()
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer with malloc and may replace it as the file grows. Pointer and
    // size are final after jpeg_finish_compress, so the copy is made after that and the buffer is
    // released with free().
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(layout.width);
    cinfo.image_height = static_cast<JDIMENSION>(layout.height);
    cinfo.input_components = layout.components;
    cinfo.in_color_space = layout.space;
    // Picks its settings from in_color_space, so that field must be set first. Quality and scan
    // script come afterwards because this call resets them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // Declared outside the branch because cinfo points into it until compression has finished.
    std::vector<jpeg_scan_info> script;
    if (layout.scans == JpegLayout::Progressive) jpeg_simple_progression(&cinfo);
    if (layout.scans == JpegLayout::TooMany) {
        // The first scan carries the DC values of all three components. Each of the 63 AC
        // coefficients of a component then takes three scans: one without its two lowest bits, and
        // one for each of those bits. That makes 1 + 3 * 63 * 3 = 568 scans.
        script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int c = 0; c < 3; ++c) {
            for (int k = 1; k < 64; ++k) {
                script.push_back({1, {c, 0, 0, 0}, k, k, 0, 2});
                script.push_back({1, {c, 0, 0, 0}, k, k, 2, 1});
                script.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
            }
        }
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(layout.width * layout.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but the compressor only reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(layout.samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// ------------------------------------------------------------------------------------ tests

TEST(ImageCodecTest, PngRoundTripIsExact) {
    // The sizes include a single pixel, a single column and widths that are no multiple of 8,
    // where the handling of row ends tends to go wrong.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{37, 19}, std::pair{256, 3}, std::pair{1, 300}})
        for (const auto compression : {platform::PngCompression::Small, platform::PngCompression::Fast}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) +
                         (compression == platform::PngCompression::Fast ? " fast" : " small"));
            const Image original = gradient(w, h, true);
            const Bytes png = platform::encodePng(original, compression);
            ASSERT_GE(png.size(), 8u);
            // The eight signature bytes that open every PNG file.
            EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
            const Image decoded = platform::decodeImage(png);
            EXPECT_EQ(decoded.width, w);
            EXPECT_EQ(decoded.height, h);
            // Alpha is compared too, so the colour beneath a fully transparent pixel has to
            // survive as well.
            EXPECT_TRUE(decoded.rgba == original.rgba);
        }
}

TEST(ImageCodecTest, JpegRoundTripStaysWithinTolerance) {
    const Image original = gradient(97, 61, true);  // odd sizes: partial MCUs
    for (int quality : {50, 75, 95}) {
        SCOPED_TRACE(quality);
        const Bytes jpeg = platform::encodeJpeg(original, quality);
        const Image decoded = platform::decodeImage(jpeg);
        ASSERT_EQ(decoded.width, original.width);
        ASSERT_EQ(decoded.height, original.height);
        ASSERT_EQ(decoded.rgba.size(), original.rgba.size());
        double sum = 0;
        int worst = 0;
        for (std::size_t i = 0; i < original.rgba.size(); ++i) {
            // The source has varying alpha, but a JPEG cannot store it, so the decoder must fill
            // in 255. These bytes stay out of the error sums.
            if (i % 4 == 3) {
                EXPECT_EQ(decoded.rgba[i], 255) << "JPEG has no alpha";
                continue;
            }
            const int diff = std::abs(int(decoded.rgba[i]) - int(original.rgba[i]));
            sum += diff;
            worst = std::max(worst, diff);
        }
        // Three of four bytes are colour: 97 * 61 * 4 = 23,668 bytes give 17,751 samples for the
        // mean. The mean catches a general shift and the limit on the worst sample a local fault.
        EXPECT_LT(sum / (original.rgba.size() * 3 / 4), 3.0);
        EXPECT_LT(worst, 40);
    }
    // Shows that the quality argument reaches the encoder.
    EXPECT_LT(platform::encodeJpeg(original, 10).size(), platform::encodeJpeg(original, 95).size());
}

TEST(ImageCodecTest, EveryPngLayoutDecodesToRgba8) {
    struct Case {
        const char* what;
        PngLayout layout;
        std::string expected;
    };
    // Four distinct colours, so a wrong index shows in the decoded text. The first case gives
    // alphas for two entries only; entries 2 and 3 must then come out opaque.
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    // Packed pixels start at the high bits: 0b00011011 holds the 2-bit indices 0, 1, 2, 3, and the
    // fifth pixel comes from the next byte. In the 1-bit row 0b10110000 the first six bits are
    // pixels, 1 giving 255, and the last two are padding. A transparent grey of 77 gives alpha 0
    // to exactly the pixels with that value, and their colour stays 77.
    const Case cases[] = {
        {"palette 8-bit with tRNS",
         {3, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0, 1, 2}, {3, 2, 1}}, palette, {0, 128}, {}},
         "255,0,0,0 0,255,0,128 0,0,255,255 10,20,30,255 0,0,255,255 0,255,0,128"},
        {"palette 2-bit",
         {5, 1, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0b00011011, 0b00000000}}, palette, {}, {}},
         "255,0,0,255 0,255,0,255 0,0,255,255 10,20,30,255 255,0,0,255"},
        {"grey 1-bit",
         {6, 1, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0b10110000}}, {}, {}, {}},
         "255,255,255,255 0,0,0,255 255,255,255,255 255,255,255,255 0,0,0,255 0,0,0,255"},
        {"grey 8-bit with a transparent grey",
         {3, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0, 77, 255}}, {}, {}, png_color_16{0, 0, 0, 0, 77}},
         "0,0,0,255 77,77,77,0 255,255,255,255"},
        {"grey + alpha 8-bit",
         {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, {{10, 20, 200, 255}}, {}, {}, {}},
         "10,10,10,20 200,200,200,255"},
        {"RGB 16-bit",
         {2,
          1,
          16,
          PNG_COLOR_TYPE_RGB,
          PNG_INTERLACE_NONE,
          {be16({0xffff, 128 * 257, 0, 3 * 257, 0, 65535})},
          {},
          {},
          {}},
         "255,128,0,255 3,0,255,255"},
        {"grey + alpha 16-bit",
         {1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, {be16({100 * 257, 50 * 257})}, {}, {}, {}},
         "100,100,100,50"},
        {"RGBA 16-bit",
         {1,
          1,
          16,
          PNG_COLOR_TYPE_RGB_ALPHA,
          PNG_INTERLACE_NONE,
          {be16({1 * 257, 2 * 257, 3 * 257, 4 * 257})},
          {},
          {},
          {}},
         "1,2,3,4"},
        {"RGB 8-bit Adam7 interlaced",
         {3,
          3,
          8,
          PNG_COLOR_TYPE_RGB,
          PNG_INTERLACE_ADAM7,
          {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25, 26, 27}},
          {},
          {},
          {}},
         "1,2,3,255 4,5,6,255 7,8,9,255 10,11,12,255 13,14,15,255 16,17,18,255 19,20,21,255 22,23,24,255 "
         "25,26,27,255"},
        {"palette interlaced",
         {2, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7, {{3, 0}, {1, 2}}, palette, {}, {}},
         "10,20,30,255 255,0,0,255 0,255,0,255 0,0,255,255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = platform::decodeImage(makePng(c.layout));
        EXPECT_EQ(image.width, static_cast<int>(c.layout.width));
        EXPECT_EQ(image.height, static_cast<int>(c.layout.height));
        EXPECT_EQ(pixels(image), c.expected);
    }
}

TEST(ImageCodecTest, LargeInterlaced16BitPngMatchesItsSource) {
    // Neither side is a multiple of 8 (301 = 37 * 8 + 5, 203 = 25 * 8 + 3), so the Adam7 passes
    // end on incomplete 8 x 8 cells.
    const int w = 301, h = 203;
    std::vector<Bytes> rows(h);
    // Noise has no smooth areas, so a pixel put in the wrong place by the interlace passes is very
    // likely to show.
    const Bytes noise = randomBytes(static_cast<std::size_t>(w * h * 3), 9);
    Image expected;
    expected.width = w;
    expected.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t v = noise[static_cast<std::size_t>((y * w + x) * 3 + c)];
                rows[y].push_back(v);  // v * 257 big-endian: both bytes v
                rows[y].push_back(v);
                expected.rgba.push_back(v);
            }
            expected.rgba.push_back(255);
        }
    }
    const Image image = platform::decodeImage(makePng({static_cast<png_uint_32>(w),
                                                       static_cast<png_uint_32>(h),
                                                       16,
                                                       PNG_COLOR_TYPE_RGB,
                                                       PNG_INTERLACE_ADAM7,
                                                       rows,
                                                       {},
                                                       {},
                                                       {}}));
    EXPECT_TRUE(image.rgba == expected.rgba);
}

TEST(ImageCodecTest, JpegGreyColourAndCmyk) {
    {
        SCOPED_TRACE("grey");
        Bytes grey;
        // The first 128 pixels are the upper 8 rows, so the change from 40 to 200 falls on the
        // edge of JPEG's 8 x 8 blocks. Each block is flat, which allows the small tolerance of 6.
        for (int i = 0; i < 16 * 16; ++i) grey.push_back(static_cast<std::uint8_t>(i < 128 ? 40 : 200));
        const Image image = platform::decodeImage(makeJpeg({16, 16, 1, JCS_GRAYSCALE, grey, JpegLayout::Sequential}));
        ASSERT_EQ(image.rgba.size(), 16u * 16 * 4);
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            EXPECT_EQ(image.rgba[i], image.rgba[i + 1]);
            EXPECT_EQ(image.rgba[i], image.rgba[i + 2]);
            EXPECT_EQ(image.rgba[i + 3], 255);
            // i counts bytes and i / 4 pixels, so this asks the same question as the loop that
            // built the picture.
            EXPECT_NEAR(image.rgba[i], i / 4 < 128 ? 40 : 200, 6);
        }
    }
    {
        SCOPED_TRACE("RGB, progressive");
        Bytes rgb;
        // A single flat colour leaves hardly any compression error, so a larger difference points
        // to wrong colours or an incomplete set of scans.
        for (int i = 0; i < 24 * 8; ++i) rgb.insert(rgb.end(), {200, 30, 90});
        JpegLayout layout{24, 8, 3, JCS_RGB, rgb, JpegLayout::Progressive};
        const Image image = platform::decodeImage(makeJpeg(layout));
        EXPECT_NEAR(image.rgba[0], 200, 4);
        EXPECT_NEAR(image.rgba[1], 30, 4);
        EXPECT_NEAR(image.rgba[2], 90, 4);
    }
    {
        // Inverted CMYK, as JPEGs with the APP14 marker store it (libjpeg writes that marker for CMYK): 255 = no ink.
        // Left half: full magenta and yellow ink, so red; right half: half black.
        SCOPED_TRACE("CMYK");
        // With inverted values a colour channel is ink * black / 255. On the left red is 255 * 255
        // / 255 = 255 and green and blue are 0; on the right 255 * 128 / 255 gives 128 for all
        // three.
        Bytes cmyk;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (x < 8)
                    cmyk.insert(cmyk.end(), {255, 0, 0, 255});
                else
                    cmyk.insert(cmyk.end(), {255, 255, 255, 128});
            }
        }
        const Image image = platform::decodeImage(makeJpeg({16, 16, 4, JCS_CMYK, cmyk, JpegLayout::Sequential}));
        // Row 4, column 2 lies in the left half and column 13 in the right, both away from the
        // border at column 8.
        const std::uint8_t* red = &image.rgba[(4 * 16 + 2) * 4];
        const std::uint8_t* grey = &image.rgba[(4 * 16 + 13) * 4];
        EXPECT_NEAR(red[0], 255, 6);
        EXPECT_NEAR(red[1], 0, 6);
        EXPECT_NEAR(red[2], 0, 6);
        EXPECT_NEAR(grey[0], 128, 6);
        EXPECT_NEAR(grey[1], 128, 6);
        EXPECT_EQ(grey[3], 255);
    }
}

TEST(ImageCodecTest, JpegWithTooManyScansIsRefused) {
    Bytes rgb = randomBytes(32 * 32 * 3, 11);
    JpegLayout layout{32, 32, 3, JCS_RGB, rgb, JpegLayout::TooMany};
    try {
        platform::decodeImage(makeJpeg(layout));
        ADD_FAILURE() << "no error";
    } catch (const ImageError& e) {
        // The message is checked as well, since a plain ImageError could also come from a file
        // that was merely built wrongly.
        EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
    }
}

// A PNG's IHDR with new dimensions and a CRC that fits them, so only the size is wrong.
Bytes withPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // PNG stores its numbers with the high byte first.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        png[at] = static_cast<std::uint8_t>(v >> 24);
        png[at + 1] = static_cast<std::uint8_t>(v >> 16);
        png[at + 2] = static_cast<std::uint8_t>(v >> 8);
        png[at + 3] = static_cast<std::uint8_t>(v);
    };
    put32(16, width);  // signature 8, length 4, "IHDR" 4
    put32(20, height);
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12
    // on, so the CRC itself sits at 29. It must be computed after both sizes have been written.
    put32(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// A JPEG's SOF0 with new dimensions (JPEG has no checksums).
Bytes withJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // Looks for the byte pair ff c0 after the two-byte start marker. Behind the pair come a length
    // of two bytes and one precision byte, then the height at +5 and the width at +7. The bound
    // keeps the last write, at i + 8, inside the buffer. A progressive JPEG uses another frame
    // marker, so this works for baseline files.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    // The picture then goes back unchanged, with the test already marked as failed.
    ADD_FAILURE() << "no SOF0 marker";
    return jpeg;
}

// Offset of the first byte of the data of the first chunk of `type`.
std::size_t pngChunkData(const Bytes& png, const char* type) {
    // Chunks start after the 8-byte signature.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length =
            (std::size_t(png[at]) << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at + 8;
        // Length, type and CRC take 12 bytes besides the data. IHDR at 8 with 13 data bytes puts
        // the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

TEST(ImageCodecTest, BrokenInputsThrow) {
    const Bytes png = platform::encodePng(gradient(64, 48, true));
    const Bytes jpeg = platform::encodeJpeg(gradient(64, 48, false), 80);
    const std::size_t idat = pngChunkData(png, "IDAT");

    // The returned offset points at the data, so the chunk's length lies 8 bytes before it and its
    // type 4 bytes before it.
    const std::size_t idatLength =
        (std::size_t(png[idat - 8]) << 24) | (png[idat - 7] << 16) | (png[idat - 6] << 8) | png[idat - 5];
    Bytes badIdatCrc = png;
    badIdatCrc[idat + idatLength] ^= 0x55;  // data intact, its CRC wrong
    Bytes badZlib = png;                    // zlib header damaged, CRC made to fit
    badZlib[idat] = 0xff;
    badZlib[idat + 1] = 0xff;
    // Starts at the type, hence idat - 4 and four bytes more than the data. With a fitting CRC the
    // checksum test passes, and the damage has to be found while decompressing.
    const auto crc = static_cast<std::uint32_t>(crc32(0, &badZlib[idat - 4], static_cast<uInt>(idatLength + 4)));
    // Stores the CRC high byte first, with shifts of 24, 16, 8 and 0.
    for (std::size_t i = 0; i < 4; ++i) badZlib[idat + idatLength + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    Bytes pngSignatureThenNoise(png.begin(), png.begin() + 8);
    const Bytes noise = randomBytes(4000, 7);
    pngSignatureThenNoise.insert(pngSignatureThenNoise.end(), noise.begin(), noise.end());
    // The three bytes by which a JPEG is recognised, so the noise behind them gets as far as the
    // JPEG decoder.
    Bytes jpegSignatureThenNoise = {0xff, 0xd8, 0xff};
    jpegSignatureThenNoise.insert(jpegSignatureThenNoise.end(), noise.begin(), noise.end());

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The cuts follow the file layout: byte 20 lies inside the IHDR data, between width and
    // height; the last 12 bytes of a PNG are its empty end chunk; the last 2 bytes of a JPEG are
    // its end marker. Even a file that lacks nothing but its end must be refused.
    const Case cases[] = {
        {"empty", {}},
        {"random bytes", noise},
        {"text", Bytes{'<', 'h', 't', 'm', 'l', '>'}},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"PNG cut in its header", Bytes(png.begin(), png.begin() + 20)},
        {"PNG cut in its image data", Bytes(png.begin(), png.begin() + static_cast<long>(idat + 40))},
        {"PNG without its end chunk", Bytes(png.begin(), png.end() - 12)},
        {"PNG with a bad IDAT CRC", badIdatCrc},
        {"PNG with damaged compressed data", badZlib},
        {"PNG signature then noise", pngSignatureThenNoise},
        {"PNG declaring 100000 x 100000", withPngSize(png, 100000, 100000)},
        {"PNG declaring 16000 x 16000 (over the pixel cap)", withPngSize(png, 16000, 16000)},
        {"PNG declaring 0 x 48", withPngSize(png, 0, 48)},
        {"JPEG signature only", Bytes(jpeg.begin(), jpeg.begin() + 3)},
        {"JPEG cut in its header", Bytes(jpeg.begin(), jpeg.begin() + 100)},
        {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2))},
        {"JPEG without its end marker", Bytes(jpeg.begin(), jpeg.end() - 2)},
        {"JPEG signature then noise", jpegSignatureThenNoise},
        {"JPEG declaring 60000 x 60000", withJpegSize(jpeg, 60000, 60000)},
        {"JPEG declaring 16000 x 16000 (over the pixel cap)", withJpegSize(jpeg, 16000, 16000)},
        {"JPEG declaring 20000 x 10", withJpegSize(jpeg, 20000, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Any other exception type fails the case, so errors of the libraries have to arrive as
        // ImageError.
        EXPECT_THROW(platform::decodeImage(c.bytes), ImageError);
    }
    // A picture too large for the decoder is refused as too large, whatever the decoder's own words.
    for (const Case& c : {Case{"PNG of 100000 x 100000", withPngSize(png, 100000, 100000)},
                          Case{"PNG of 16000 x 16000", withPngSize(png, 16000, 16000)},
                          Case{"JPEG of 60000 x 60000", withJpegSize(jpeg, 60000, 60000)}}) {
        // Here the wording counts too: a caller can tell a picture that is too large from one that
        // is damaged.
        SCOPED_TRACE(c.what);
        try {
            platform::decodeImage(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find("is larger than the limit of"), std::string::npos) << e.what();
        }
    }
    // The same pictures unharmed decode, so each case fails for its own damage.
    EXPECT_EQ(platform::decodeImage(png).width, 64);
    EXPECT_EQ(platform::decodeImage(jpeg).width, 64);
}

TEST(ImageCodecTest, EncodersRefuseInconsistentImages) {
    Image empty;
    Image shortBuffer = gradient(4, 4, false);
    // 4 x 4 pixels need 64 bytes, and this leaves 63.
    shortBuffer.rgba.pop_back();
    Image huge;
    huge.width = 20000;
    huge.height = 1;
    // The buffer fits the declared size, so the width of 20000 is the one thing wrong with this
    // image.
    huge.rgba.resize(20000 * 4);
    for (const Image* image : {&empty, &shortBuffer, &huge}) {
        EXPECT_THROW(platform::encodePng(*image), std::invalid_argument);
        EXPECT_THROW(platform::encodeJpeg(*image), std::invalid_argument);
    }
    // The picture is valid, so the refusal concerns the quality, with 0 and 101 lying just outside
    // the range from 1 to 100.
    EXPECT_THROW(platform::encodeJpeg(gradient(4, 4, false), 0), std::invalid_argument);
    EXPECT_THROW(platform::encodeJpeg(gradient(4, 4, false), 101), std::invalid_argument);
}

TEST(ImageCodecTest, DecodeFileTellsMissingFilesFromBadPictures) {
    tooltest::ScratchDir scratch;
    const Image original = gradient(9, 7, true);
    const Bytes png = platform::encodePng(original);
    tooltest::writeFile(scratch.path() / "thumb.png", std::string(png.begin(), png.end()));
    // An error page saved under a picture's name: the content decides, not the extension.
    tooltest::writeFile(scratch.path() / "thumb.jpg", "<html>Not Found</html>");

    EXPECT_TRUE(platform::decodeImageFile(scratch.path() / "thumb.png").rgba == original.rgba);
    // A missing file and a folder raise a filesystem error, whereas a readable file with bad
    // content raises ImageError, so callers can treat the two differently.
    EXPECT_THROW(platform::decodeImageFile(scratch.path() / "missing.png"), fs::filesystem_error);
    EXPECT_THROW(platform::decodeImageFile(scratch.path()), fs::filesystem_error);  // a folder
    // A FIFO is refused without being opened (which would wait for a writer).
    ASSERT_EQ(::mkfifo((scratch.path() / "photo.png").c_str(), 0600), 0);
    try {
        platform::decodeImageFile(scratch.path() / "photo.png");
        ADD_FAILURE() << "decoded";
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
    }
    try {
        platform::decodeImageFile(scratch.path() / "thumb.jpg");
        ADD_FAILURE() << "no error";
    } catch (const ImageError& e) {
        // The decoder for raw bytes knows no file name, so the file version has to add it to the
        // message.
        EXPECT_NE(std::string(e.what()).find("thumb.jpg"), std::string::npos) << e.what();
    }
}

// Left half red, right half blue, top to bottom a little lighter; 8-bit RGB rows for libpng.
struct TwoHalves {
    int width, height;
    std::vector<Bytes> rows;
    Bytes samples;  // the same, one buffer (for libjpeg)
    // Fills rows and samples with the same values in one pass, so the PNG and the JPEG made from
    // them show the same picture.
    TwoHalves(int w, int h) : width(w), height(h), rows(static_cast<std::size_t>(h)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool left = x < w / 2;
                // Grows from 0 to 39 over the height; with 256 rows, row 128 gets 20. The slope
                // makes a wrong vertical scale or a flipped picture visible.
                const auto shade = static_cast<std::uint8_t>(y * 40 / h);
                // Left pixels are (220, shade, shade) and right pixels (shade, shade, 220), so
                // exchanging red and blue looks like exchanging the halves.
                for (std::uint8_t v : {static_cast<std::uint8_t>(left ? 220 : shade), shade,
                                       static_cast<std::uint8_t>(left ? shade : 220)}) {
                    rows[static_cast<std::size_t>(y)].push_back(v);
                    samples.push_back(v);
                }
            }
    }
};

TEST(ImageCodecTest, CoveringDecodeScalesDownToTheBoxWithTheMeanOfEachCell) {
    const TwoHalves big(512, 256);
    const auto png = [&](int interlace) {
        return makePng({512, 256, 8, PNG_COLOR_TYPE_RGB, interlace, big.rows, {}, {}, {}});
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int boxWidth, boxHeight;
        int width, height;  // the result: one factor for both sides, just covering the box
        int tolerance;      // per channel, against the source's colours
    };
    // The larger of the two side ratios wins, so the result covers the box: for 40 x 40 that is 40
    // / 256, giving 80 x 40; for 300 x 10 it is 300 / 512, giving 300 x 150. Pictures are not
    // enlarged, so a 900 x 900 box returns the full 512 x 256 with tolerance 0. The fourth entry
    // is used again by index after the loop, so the order of the entries matters.
    const std::vector<Case> cases{
        {"PNG", png(PNG_INTERLACE_NONE), 40, 40, 80, 40, 3},
        {"PNG interlaced", png(PNG_INTERLACE_ADAM7), 40, 40, 80, 40, 3},
        {"PNG, a wide box", png(PNG_INTERLACE_NONE), 300, 10, 300, 150, 3},
        {"PNG, a box larger than the picture", png(PNG_INTERLACE_NONE), 900, 900, 512, 256, 0},
        {"PNG, a box under 16 counts as 16", png(PNG_INTERLACE_NONE), 1, 1, 32, 16, 3},
        {"JPEG (decoder scaled by 1/4)", makeJpeg({512, 256, 3, JCS_RGB, big.samples, JpegLayout::Sequential}), 50, 50,
         100, 50, 12},
        {"JPEG progressive", makeJpeg({512, 256, 3, JCS_RGB, big.samples, JpegLayout::Progressive}), 64, 64, 128, 64,
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = platform::decodeImageCovering(c.bytes, c.boxWidth, c.boxHeight);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
        // A pixel well inside each half keeps that half's colour.
        for (int y : {c.height / 8, c.height / 2, c.height - 1 - c.height / 8})
            for (int x : {c.width / 8, c.width - 1 - c.width / 8}) {
                // The sample columns lie an eighth of the width in from either side, far from the
                // border in the middle where red and blue are averaged together.
                const std::uint8_t* p = &image.rgba[static_cast<std::size_t>((y * c.width + x) * 4)];
                const bool left = x < c.width / 2;
                // Maps the result's row back to a source row first and then applies the formula of
                // TwoHalves: in a result 40 rows high, row 20 stands for source row 128 and shade
                // 20.
                const int shade = y * 256 / c.height * 40 / 256;
                // The extra 2 allows for the whole-number rounding in shade, because a result row
                // is the mean of several source rows.
                EXPECT_NEAR(p[0], left ? 220 : shade, c.tolerance + 2) << x << "," << y;
                EXPECT_NEAR(p[2], left ? shade : 220, c.tolerance + 2) << x << "," << y;
                EXPECT_EQ(p[3], 255);
            }
    }
    // Not larger than the picture: the same pixels as the plain decode.
    EXPECT_TRUE(platform::decodeImageCovering(cases[3].bytes, 900, 900).rgba ==
                platform::decodeImage(cases[3].bytes).rgba);
}

TEST(ImageCodecTest, CoveringDecodeRefusesWhatThePlainDecodeRefuses) {
    const TwoHalves small(64, 64);
    Bytes cut = makePng({64, 64, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, small.rows, {}, {}, {}});
    // Half the file keeps the header intact, so the failure comes from the missing image data.
    // Scaling down must not hide that the lower part is absent.
    cut.resize(cut.size() / 2);
    Bytes cutJpeg = makeJpeg({64, 64, 3, JCS_RGB, small.samples, JpegLayout::Sequential});
    cutJpeg.resize(cutJpeg.size() / 2);
    for (const Bytes& bad : {cut, cutJpeg, Bytes{'<', 'h', 't', 'm', 'l', '>'}})
        EXPECT_THROW(platform::decodeImageCovering(bad, 32, 32), ImageError);
    // A box side of 0 is a caller's mistake and not a bad picture. The bytes are damaged as well,
    // yet the expected exception is the one for the argument.
    EXPECT_THROW(platform::decodeImageCovering(cut, 0, 32), std::invalid_argument);
}

}  // namespace
