/*
 * Decodes a photo and turns it the way its EXIF orientation says. The bytes are decoded as stored,
 * then the JPEG's header segments are walked to the first EXIF block, whose TIFF directory is
 * searched for the orientation tag, and the pixels are rearranged by the value found. A search
 * that fails yields 1, so a broken tag leaves the picture as stored.
 */
#include "platform/PhotoFile.h"

#include <fstream>
#include <string_view>

namespace platform {

namespace {

// Reads 16- and 32-bit numbers of the TIFF structure inside the EXIF block, in its byte order.
struct TiffReader {
    std::span<const std::uint8_t> b;
    bool bigEndian;
    // Subtracting instead of adding at + n keeps a huge offset from wrapping past the check. u16
    // and u32 check nothing themselves, so the bounds must be tested first.
    bool has(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
    std::uint32_t u16(std::size_t at) const { return bigEndian ? (b[at] << 8) | b[at + 1] : b[at] | (b[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const {
        return bigEndian ? (std::uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]
                         : b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
    }
};

int orientationInTiff(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return 1;
    TiffReader r{tiff, false};
    if (tiff[0] == 'M' && tiff[1] == 'M')
        r.bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    if (r.u16(2) != 42) return 1;
    const std::size_t ifd = r.u32(4);
    if (!r.has(ifd, 2)) return 1;
    const std::size_t count = r.u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (!r.has(entry, 12)) return 1;
        if (r.u16(entry) != 0x0112) continue;
        // SHORT, one value, held in the first two bytes of the value field.
        if (r.u16(entry + 2) != 3 || r.u32(entry + 4) < 1) return 1;
        // Read as 16 bits because a big-endian 6 is stored as 00 06 00 00, which a 32-bit read
        // would take for 0x60000.
        const std::uint32_t value = r.u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace

int exifOrientation(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 1;
    std::size_t at = 2;
    // The markers before the picture data: each FF, a code, a big-endian length that counts itself.
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) return 1;
        const std::uint8_t code = jpeg[at + 1];
        if (code == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (code == 0xDA || code == 0xD9) return 1;  // start of scan or end: no EXIF block before it
        // With FF E1 at offset 2 and length 16, the body is 14 bytes from offset 6 and the next
        // marker is at 20.
        const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) return 1;
        const auto body = jpeg.subspan(at + 4, length - 2);
        static constexpr std::string_view exif{"Exif\0\0", 6};
        // An E1 segment can hold other data, so one without this prefix is skipped; the first
        // match settles the result.
        if (code == 0xE1 && body.size() >= exif.size() &&
            std::string_view(reinterpret_cast<const char*>(body.data()), exif.size()) == exif)
            return orientationInTiff(body.subspan(exif.size()));
        at += 2 + length;
    }
    return 1;
}

Image applyOrientation(const Image& in, int orientation) {
    if (orientation < 2 || orientation > 8) return in;
    const int w = in.width, h = in.height;
    const bool swaps = orientation >= 5;
    Image out;
    out.width = swaps ? h : w;
    out.height = swaps ? w : h;
    out.rgba.resize(in.rgba.size());
    // Each output pixel looks up its source. For a stored 4 × 3 picture and orientation 6 the
    // output is 3 × 4 and its top-left pixel comes from ix 0, iy 2, the stored bottom-left.
    for (int oy = 0; oy < out.height; ++oy)
        for (int ox = 0; ox < out.width; ++ox) {
            int ix = ox, iy = oy;
            switch (orientation) {
            case 2: ix = w - 1 - ox; break;
            case 3: ix = w - 1 - ox, iy = h - 1 - oy; break;
            case 4: iy = h - 1 - oy; break;
            case 5: ix = oy, iy = ox; break;
            case 6: ix = oy, iy = h - 1 - ox; break;
            case 7: ix = w - 1 - oy, iy = h - 1 - ox; break;
            case 8: ix = w - 1 - oy, iy = ox; break;
            }
            const std::size_t from = (static_cast<std::size_t>(iy) * w + ix) * 4;
            const std::size_t to = (static_cast<std::size_t>(oy) * out.width + ox) * 4;
            for (int c = 0; c < 4; ++c) out.rgba[to + c] = in.rgba[from + c];
        }
    return out;
}

Image decodePhoto(std::span<const std::uint8_t> bytes) {
    Image stored = decodeImage(bytes);
    // Bytes that are not a JPEG give 1, so other formats pass through as decoded.
    const int orientation = exifOrientation(bytes);
    return orientation == 1 ? stored : applyOrientation(stored, orientation);
}

Image decodePhotoFile(const std::filesystem::path& file) {
    constexpr std::uintmax_t kMaxFileBytes = 256ull * 1024 * 1024;
    const std::uintmax_t size = std::filesystem::file_size(file);  // throws for a missing file
    if (size > kMaxFileBytes) throw ImageError("file over 256 MiB");
    std::ifstream in(file, std::ios::binary);
    // Allocated only after the size check; a file that has shrunk since then fails the read below.
    std::vector<std::uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw ImageError("file could not be read whole");
    return decodePhoto(bytes);
}

}  // namespace platform
