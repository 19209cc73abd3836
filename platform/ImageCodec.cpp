#include "platform/ImageCodec.h"

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

// Both libraries report errors by calling a handler that must not return. The handlers here
// longjmp back to a setjmp in a small function that does nothing but call the library: no object
// in such a frame has a destructor, so the jump skips no C++ cleanup, and the objects that own
// library state and pixel memory live one frame further out, where they are cleaned up as usual.
// No C++ exception is ever thrown through the libraries' C frames.

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 256ull * 1024 * 1024;
constexpr std::size_t kPngChunkMemory = 8 * 1024 * 1024;  // one ancillary chunk (text, ICC, ...)
constexpr std::uint32_t kPngChunkCount = 256;             // ancillary chunks kept
constexpr long kJpegWorkMemory = 1024L * 1024 * 1024;     // libjpeg's own buffers (progressive)

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool isPng(std::span<const std::uint8_t> bytes) { return startsWith(bytes, kPngSignature); }
bool isJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

// Checks the declared size of a picture before anything is allocated for it.
static_assert(kMaxImageDimension == 16384 && kMaxImagePixels == 67108864, "the limits' messages name these values");
const char* dimensionProblem(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return "has no pixels";
    if (width > kMaxImageDimension || height > kMaxImageDimension)
        return "is larger than the limit of 16384 pixels a side";
    if (width * height > kMaxImagePixels) return "is larger than the limit of 67108864 pixels";
    return nullptr;
}

void checkEncodable(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        dimensionProblem(static_cast<std::uint64_t>(image.width), static_cast<std::uint64_t>(image.height))) {
        throw std::invalid_argument("image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                                    " cannot be encoded");
    }
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        throw std::invalid_argument("image pixel buffer of " + std::to_string(image.rgba.size()) +
                                    " bytes does not match " + std::to_string(image.width) + " x " +
                                    std::to_string(image.height) + " RGBA");
    }
}

// The size a picture is scaled down to so that it still covers a box: one factor for both sides,
// never above 1, and at most kMaxCoveringPixels in all (a picture far more elongated than its box
// gives up covering it).
constexpr std::uint64_t kMaxCoveringPixels = 4ull * 1024 * 1024;
constexpr int kMinCoveringBox = 16;

struct CoveringSize {
    int width, height;
};

CoveringSize coveringSize(int width, int height, int boxWidth, int boxHeight) {
    const double bw = std::max(boxWidth, kMinCoveringBox), bh = std::max(boxHeight, kMinCoveringBox);
    double scale = std::min(1.0, std::max(bw / width, bh / height));
    const double pixels = scale * scale * width * height;
    if (pixels > static_cast<double>(kMaxCoveringPixels)) scale *= std::sqrt(kMaxCoveringPixels / pixels);
    auto side = [scale](int n) { return std::clamp(static_cast<int>(std::ceil(n * scale - 1e-9)), 1, n); };
    return {side(width), side(height)};
}

// Folds decoded pixels into a smaller picture as they arrive: each pixel of the picture adds to
// the one result pixel it falls in, and each result pixel is the mean of what it got (a box
// filter). Memory is in proportion to the result, whatever the picture's size. The sums cannot
// overflow: a result of at least 16 pixels from at most kMaxImagePixels gives cells of at most
// 4 Mi pixels.
class Downscaler {
public:
    Downscaler(int width, int height, CoveringSize out)
        : out_(out),
          columnOf_(static_cast<std::size_t>(width)),
          rowOf_(static_cast<std::size_t>(height)),
          sums_(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4),
          counts_(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height)) {
        for (int x = 0; x < width; ++x)
            columnOf_[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * out.width / width);
        for (int y = 0; y < height; ++y)
            rowOf_[static_cast<std::size_t>(y)] = static_cast<int>(static_cast<std::int64_t>(y) * out.height / height);
    }

    // Adds `count` RGBA pixels of picture row y, at columns firstColumn, firstColumn + step, ...
    void add(std::uint32_t y, std::uint32_t firstColumn, std::uint32_t step, const std::uint8_t* rgba,
             std::uint32_t count) noexcept {
        const std::size_t rowStart = static_cast<std::size_t>(rowOf_[y]) * static_cast<std::size_t>(out_.width);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t cell = rowStart + static_cast<std::size_t>(columnOf_[firstColumn + i * step]);
            std::uint32_t* sum = &sums_[cell * 4];
            for (int c = 0; c < 4; ++c) sum[c] += rgba[i * 4 + static_cast<std::uint32_t>(c)];
            ++counts_[cell];
        }
    }

    Image finish() const {
        Image image{out_.width, out_.height, std::vector<std::uint8_t>(sums_.size())};
        for (std::size_t cell = 0; cell < counts_.size(); ++cell)
            for (std::size_t c = 0; c < 4; ++c)
                image.rgba[cell * 4 + c] =
                    counts_[cell] ? static_cast<std::uint8_t>((sums_[cell * 4 + c] + counts_[cell] / 2) / counts_[cell])
                                  : 0;
        return image;
    }

private:
    CoveringSize out_;
    std::vector<int> columnOf_, rowOf_;
    std::vector<std::uint32_t> sums_, counts_;
};

// A message written by a library handler just before it jumps.
struct ErrorText {
    char text[JMSG_LENGTH_MAX > 256 ? JMSG_LENGTH_MAX : 256] = {};
    void set(const char* message) { std::snprintf(text, sizeof text, "%s", message ? message : "unknown error"); }
};

// ---------------------------------------------------------------------------------------- PNG

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

struct PngOutput {
    std::vector<std::uint8_t>* bytes;
};

void pngError(png_structp png, png_const_charp message) {
    static_cast<ErrorText*>(png_get_error_ptr(png))->set(message);
    png_longjmp(png, 1);
}

// Warnings (a bad CRC in an ancillary chunk, an unknown chunk, ...) leave a complete image.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (length > input->size - input->offset) png_error(png, "truncated data");
    std::memcpy(out, input->data + input->offset, length);
    input->offset += length;
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    try {
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void pngFlush(png_structp) {}

class PngReader {
public:
    PngReader() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, pngError, pngWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            png_destroy_read_struct(&png_, &info_, nullptr);
            throw ImageError("PNG: cannot set up the decoder");
        }
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    ErrorText& error() { return error_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    ErrorText error_;
};

// Reads the header and sets up the conversion to RGBA8. Under setjmp: nothing here has a
// destructor. Returns false with the reason in `error`.
bool readPngHeader(png_structp png, png_infop info, PngInput* input, bool combinePasses, std::uint32_t* width,
                   std::uint32_t* height, bool* interlaced, ErrorText* error) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    png_set_chunk_cache_max(png, kPngChunkCount);
    png_set_chunk_malloc_max(png, kPngChunkMemory);
    png_set_read_fn(png, input, pngRead);
    // The size is checked before libpng reads it: libpng refuses a size over its limits as
    // "invalid" data, while the picture is only too large.
    if (input->size >= 24 && std::memcmp(input->data + 12, "IHDR", 4) == 0) {
        const auto be32 = [&](std::size_t at) {
            return std::uint64_t{input->data[at]} << 24 | std::uint64_t{input->data[at + 1]} << 16 |
                   std::uint64_t{input->data[at + 2]} << 8 | std::uint64_t{input->data[at + 3]};
        };
        if (const char* problem = dimensionProblem(be32(16), be32(20))) {
            error->set(problem);
            return false;
        }
    }
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (const char* problem = dimensionProblem(w, h)) {
        error->set(problem);
        return false;
    }
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    *interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (combinePasses) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * 4) {
        error->set("unexpected row layout after conversion");
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

// Reads every row and then the rest of the file up to IEND. Under setjmp, as above.
bool readPngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

Image decodePng(std::span<const std::uint8_t> bytes) {
    PngReader reader;
    PngInput input{bytes.data(), bytes.size(), 0};
    std::uint32_t width = 0, height = 0;
    bool interlaced = false;
    if (!readPngHeader(reader.png(), reader.info(), &input, true, &width, &height, &interlaced, &reader.error())) {
        throw ImageError(std::string("PNG: ") + reader.error().text);
    }
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    if (!readPngRows(reader.png(), rows.data())) throw ImageError(std::string("PNG: ") + reader.error().text);
    return image;
}

// Reads the rows one at a time into `out`: an interlaced picture pass by pass, each pass's
// pixels at their places. Under setjmp, as above; `out` only adds, it never throws.
bool readPngRowsInto(png_structp png, std::uint32_t width, std::uint32_t height, bool interlaced, png_bytep row,
                     Downscaler* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const std::uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
        const std::uint32_t firstRow = interlaced ? PNG_PASS_START_ROW(pass) : 0;
        const std::uint32_t rowStep = interlaced ? 1u << PNG_PASS_ROW_SHIFT(pass) : 1;
        const std::uint32_t firstColumn = interlaced ? PNG_PASS_START_COL(pass) : 0;
        const std::uint32_t columnStep = interlaced ? 1u << PNG_PASS_COL_SHIFT(pass) : 1;
        for (std::uint32_t r = 0; r < rows; ++r) {
            png_read_row(png, row, nullptr);
            out->add(firstRow + r * rowStep, firstColumn, columnStep, row, columns);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

Image decodePngCovering(std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight) {
    PngReader reader;
    PngInput input{bytes.data(), bytes.size(), 0};
    std::uint32_t width = 0, height = 0;
    bool interlaced = false;
    if (!readPngHeader(reader.png(), reader.info(), &input, false, &width, &height, &interlaced, &reader.error())) {
        throw ImageError(std::string("PNG: ") + reader.error().text);
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    Downscaler out(w, h, coveringSize(w, h, boxWidth, boxHeight));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    if (!readPngRowsInto(reader.png(), width, height, interlaced, row.data(), &out))
        throw ImageError(std::string("PNG: ") + reader.error().text);
    return out.finish();
}

class PngWriter {
public:
    PngWriter() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, pngError, pngWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            png_destroy_write_struct(&png_, &info_);
            throw ImageError("PNG: cannot set up the encoder");
        }
    }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    const ErrorText& error() const { return error_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    ErrorText error_;
};

bool writePng(png_structp png, png_infop info, PngOutput* output, std::uint32_t width, std::uint32_t height,
              png_bytepp rows, PngCompression compression) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, output, pngWrite, pngFlush);
    if (compression == PngCompression::Fast) {
        // One cheap filter and zlib's fastest level: photos still shrink well with them.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 1);
    }
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// --------------------------------------------------------------------------------------- JPEG

struct JpegErrorManager {
    jpeg_error_mgr base;  // first, so that libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    ErrorText error;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    manager->error.set(message);
    std::longjmp(manager->jump, 1);
}

void jpegErrorExit(j_common_ptr cinfo) { jpegFail(cinfo); }

// Warnings that mean pixels are missing or wrong: the library would go on and fill them in.
bool isDamageWarning(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:       // premature end of file (the rest would be grey)
    case JWRN_HIT_MARKER:     // a data segment cut short
    case JWRN_HUFF_BAD_CODE:  // damaged entropy-coded data
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:  // restart markers lost
        return true;
    default: return false;
    }
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    if (isDamageWarning(cinfo->err->msg_code)) jpegFail(cinfo);
    ++cinfo->err->num_warnings;  // harmless ones (extraneous bytes, odd JFIF version, ...)
}

void jpegOutputMessage(j_common_ptr) {}  // never print

void jpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        manager->error.set("more scans than the limit");
        std::longjmp(manager->jump, 1);
    }
}

void installErrorManager(JpegErrorManager& manager) {
    jpeg_std_error(&manager.base);
    manager.base.error_exit = jpegErrorExit;
    manager.base.emit_message = jpegEmitMessage;
    manager.base.output_message = jpegOutputMessage;
}

class JpegReader {
public:
    JpegReader() {
        installErrorManager(manager_);
        cinfo_.err = &manager_.base;
        progress_.progress_monitor = jpegProgress;
    }
    ~JpegReader() { jpeg_destroy_decompress(&cinfo_); }  // harmless on a struct never created
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    jpeg_decompress_struct* cinfo() { return &cinfo_; }
    JpegErrorManager* manager() { return &manager_; }
    jpeg_progress_mgr* progress() { return &progress_; }

private:
    jpeg_decompress_struct cinfo_{};
    JpegErrorManager manager_{};
    jpeg_progress_mgr progress_{};
};

struct JpegHeader {
    std::uint32_t width = 0, height = 0;
    bool cmyk = false;
    bool adobeInverted = false;
};

// Reads the header, checks the size and starts decompression. Under setjmp: nothing here has a
// destructor.
// With a box (boxWidth > 0), the decoder's own scaling (1/2, 1/4 or 1/8) makes the output as
// small as it can while it still covers the box's covering size.
bool startJpeg(jpeg_decompress_struct* cinfo, JpegErrorManager* manager, jpeg_progress_mgr* progress,
               std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight, JpegHeader* header) {
    if (setjmp(manager->jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->progress = progress;
    cinfo->mem->max_memory_to_use = kJpegWorkMemory;
    jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        manager->error.set("no image in the data");
        return false;
    }
    if (const char* problem = dimensionProblem(cinfo->image_width, cinfo->image_height)) {
        manager->error.set(problem);
        return false;
    }
    header->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    header->adobeInverted = cinfo->saw_Adobe_marker;
    cinfo->out_color_space = header->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    unsigned denominator = 1;
    if (boxWidth > 0) {
        const CoveringSize goal = coveringSize(static_cast<int>(cinfo->image_width),
                                               static_cast<int>(cinfo->image_height), boxWidth, boxHeight);
        for (unsigned d : {8u, 4u, 2u})
            if ((cinfo->image_width + d - 1) / d >= static_cast<unsigned>(goal.width) &&
                (cinfo->image_height + d - 1) / d >= static_cast<unsigned>(goal.height)) {
                denominator = d;
                break;
            }
    }
    cinfo->scale_num = 1;
    cinfo->scale_denom = denominator;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4 || cinfo->output_width != (cinfo->image_width + denominator - 1) / denominator ||
        cinfo->output_height != (cinfo->image_height + denominator - 1) / denominator) {
        manager->error.set("unexpected output layout");
        return false;
    }
    header->width = cinfo->output_width;
    header->height = cinfo->output_height;
    return true;
}

// Reads every row into `pixels` and then up to the end-of-image marker. Under setjmp, as above.
bool readJpegRows(jpeg_decompress_struct* cinfo, JpegErrorManager* manager, std::uint8_t* pixels) {
    if (setjmp(manager->jump)) return false;
    const std::size_t stride = static_cast<std::size_t>(cinfo->output_width) * 4;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = pixels + static_cast<std::size_t>(cinfo->output_scanline) * stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            manager->error.set("decoder stopped early");
            return false;
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// CMYK to RGB in place, alpha opaque. Adobe writes the channels inverted (0 = full ink).
void cmykToRgba(std::uint8_t* pixels, std::size_t size, bool inverted) {
    for (std::size_t i = 0; i + 3 < size; i += 4) {
        unsigned c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Now every value is "amount of light": 255 = no ink.
        pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
        pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        pixels[i + 3] = 255;
    }
}

Image decodeJpeg(std::span<const std::uint8_t> bytes) {
    JpegReader reader;
    JpegHeader header;
    if (!startJpeg(reader.cinfo(), reader.manager(), reader.progress(), bytes, 0, 0, &header)) {
        throw ImageError(std::string("JPEG: ") + reader.manager()->error.text);
    }
    Image image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.rgba.resize(static_cast<std::size_t>(header.width) * header.height * 4);
    if (!readJpegRows(reader.cinfo(), reader.manager(), image.rgba.data())) {
        throw ImageError(std::string("JPEG: ") + reader.manager()->error.text);
    }
    if (header.cmyk) cmykToRgba(image.rgba.data(), image.rgba.size(), header.adobeInverted);
    return image;
}

// Reads every row into `out`, one at a time, then up to the end-of-image marker. Under setjmp,
// as above; `out` only adds, it never throws.
bool readJpegRowsInto(jpeg_decompress_struct* cinfo, JpegErrorManager* manager, bool cmyk, bool adobeInverted,
                      std::uint8_t* row, Downscaler* out) {
    if (setjmp(manager->jump)) return false;
    const std::size_t stride = static_cast<std::size_t>(cinfo->output_width) * 4;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        JSAMPROW rows = row;
        if (jpeg_read_scanlines(cinfo, &rows, 1) != 1) {
            manager->error.set("decoder stopped early");
            return false;
        }
        if (cmyk) cmykToRgba(row, stride, adobeInverted);
        out->add(y, 0, 1, row, cinfo->output_width);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

Image decodeJpegCovering(std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight) {
    JpegReader reader;
    JpegHeader header;
    if (!startJpeg(reader.cinfo(), reader.manager(), reader.progress(), bytes, boxWidth, boxHeight, &header)) {
        throw ImageError(std::string("JPEG: ") + reader.manager()->error.text);
    }
    const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
    // The covering size of the picture as declared, reached from the decoder's reduced output.
    const CoveringSize goal = coveringSize(static_cast<int>(reader.cinfo()->image_width),
                                           static_cast<int>(reader.cinfo()->image_height), boxWidth, boxHeight);
    Downscaler out(w, h, {std::min(goal.width, w), std::min(goal.height, h)});
    std::vector<std::uint8_t> row(static_cast<std::size_t>(header.width) * 4);
    if (!readJpegRowsInto(reader.cinfo(), reader.manager(), header.cmyk, header.adobeInverted, row.data(), &out)) {
        throw ImageError(std::string("JPEG: ") + reader.manager()->error.text);
    }
    return out.finish();
}

class JpegWriter {
public:
    JpegWriter() {
        installErrorManager(manager_);
        cinfo_.err = &manager_.base;
    }
    ~JpegWriter() {
        jpeg_destroy_compress(&cinfo_);
        std::free(buffer_);  // libjpeg's memory destination mallocs it and leaves it to us
    }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    jpeg_compress_struct* cinfo() { return &cinfo_; }
    JpegErrorManager* manager() { return &manager_; }
    unsigned char** buffer() { return &buffer_; }
    unsigned long* size() { return &size_; }

private:
    jpeg_compress_struct cinfo_{};
    JpegErrorManager manager_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};

bool writeJpeg(jpeg_compress_struct* cinfo, JpegErrorManager* manager, unsigned char** buffer, unsigned long* size,
               const Image* image, int quality) {
    if (setjmp(manager->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = static_cast<JDIMENSION>(image->width);
    cinfo->image_height = static_cast<JDIMENSION>(image->height);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image->width) * 4;
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg's row type is not const, but compression only reads the rows.
        JSAMPROW row =
            const_cast<JSAMPROW>(image->rgba.data() + static_cast<std::size_t>(cinfo->next_scanline) * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

Image decodeImage(std::span<const std::uint8_t> bytes) {
    if (isPng(bytes)) return decodePng(bytes);
    if (isJpeg(bytes)) return decodeJpeg(bytes);
    throw ImageError(bytes.empty() ? "not a picture: no data"
                                   : "not a picture: neither a PNG nor a JPEG signature (" +
                                         std::to_string(bytes.size()) + " bytes)");
}

Image decodeImageCovering(std::span<const std::uint8_t> bytes, int boxWidth, int boxHeight) {
    if (boxWidth < 1 || boxHeight < 1)
        throw std::invalid_argument("box of " + std::to_string(boxWidth) + " x " + std::to_string(boxHeight));
    if (isPng(bytes)) return decodePngCovering(bytes, boxWidth, boxHeight);
    if (isJpeg(bytes)) return decodeJpegCovering(bytes, boxWidth, boxHeight);
    return decodeImage(bytes);  // which names what the data is not
}

namespace {

std::vector<std::uint8_t> readPictureFile(const fs::path& file) {
    // A FIFO, a device or a folder is refused before it is opened: opening a FIFO waits for a
    // writer that may never come.
    if (const fs::file_status status = fs::status(file); fs::exists(status) && !fs::is_regular_file(status))
        throw fs::filesystem_error("picture file is not a regular file", file,
                                   std::make_error_code(std::errc::invalid_argument));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw fs::filesystem_error("cannot open picture", file, std::error_code(errno, std::generic_category()));
    const std::uintmax_t size = fs::file_size(file);  // throws filesystem_error itself
    if (size > kMaxFileBytes) {
        throw ImageError("picture file " + file.string() + " is larger than " + std::to_string(kMaxFileBytes) +
                         " bytes");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        throw fs::filesystem_error("cannot read picture", file, std::make_error_code(std::errc::io_error));
    }
    return bytes;
}

}  // namespace

Image decodeImageFile(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = readPictureFile(file);
    try {
        return decodeImage(bytes);
    } catch (const ImageError& e) {
        throw ImageError(file.string() + ": " + e.what());
    }
}

Image decodeImageFileCovering(const fs::path& file, int boxWidth, int boxHeight) {
    const std::vector<std::uint8_t> bytes = readPictureFile(file);
    try {
        return decodeImageCovering(bytes, boxWidth, boxHeight);
    } catch (const ImageError& e) {
        throw ImageError(file.string() + ": " + e.what());
    }
}

std::vector<std::uint8_t> encodePng(const Image& image, PngCompression compression) {
    checkEncodable(image);
    PngWriter writer;
    std::vector<std::uint8_t> bytes;
    PngOutput output{&bytes};
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // libpng's row type is not const, but writing only reads the rows.
        rows[y] = const_cast<png_bytep>(image.rgba.data() + y * stride);
    }
    if (!writePng(writer.png(), writer.info(), &output, static_cast<std::uint32_t>(image.width),
                  static_cast<std::uint32_t>(image.height), rows.data(), compression)) {
        throw ImageError(std::string("PNG: ") + writer.error().text);
    }
    return bytes;
}

std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality) {
    checkEncodable(image);
    if (quality < 1 || quality > 100) throw std::invalid_argument("JPEG quality " + std::to_string(quality));
    JpegWriter writer;
    if (!writeJpeg(writer.cinfo(), writer.manager(), writer.buffer(), writer.size(), &image, quality)) {
        throw ImageError(std::string("JPEG: ") + writer.manager()->error.text);
    }
    return {*writer.buffer(), *writer.buffer() + *writer.size()};
}

}  // namespace platform
