/*
 * Turns a fixed list of TrueType fonts into zip packages, sample pictures and one enciphered
 * catalog under a site folder. pack() takes the fonts from sampleFonts() one at a time: it reads
 * the font and licence, zips them, takes the CRC-32 of the zip, has drawSample() make the picture
 * and adds a record. The catalog is written after the loop, so a font that throws leaves the old
 * catalog in place, though packages already written stay. Drawing goes through SampleLine, which
 * shapes and measures a line, then copies glyph coverage into the picture's alpha.
 */
#include "tools/SampleFontPacker.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "engine/render/Font.h"
#include "engine/render/PngFile.h"
#include "tools/FileBytes.h"
#include "tools/ZipWriter.h"

namespace tools {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A font's file or licence text, which its Debian font package installs.
std::string installed(const fs::path& p) {
    // A directory fails this test too, not just a missing path.
    if (!fs::is_regular_file(p))
        throw std::runtime_error("cannot read " + p.string() + " (is its Debian font package installed?)");
    return FileBytes::read(p);
}

// The package's zip, written whole, and its bytes (for the catalog's checksum).
std::string zipped(const ZipWriter::Entries& entries, const fs::path& file) {
    ZipWriter::write(file, entries);
    // Read back after the write, so the checksum describes the file as it stands on disk.
    return FileBytes::read(file);
}

// The CRC-32 (IEEE) that the catalog publishes with a package.
std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out: 3 becomes 1 ^ 0xEDB88320 =
        // 0xEDB88321.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // With the all-ones start, this final inversion makes the CRC of empty input 0.
    return ~crc;
}

}  // namespace

std::vector<SampleFontPacker::FontSource> SampleFontPacker::sampleFonts() {
    // fonts-dejavu-core: free licence (Bitstream Vera / Arev terms) that allows redistribution.
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    const fs::path dejavuLicence = "/usr/share/doc/fonts-dejavu-core/copyright";
    // The first string becomes a file name in the site, so it must be unique in this list; it need
    // not match the TTF's own name, as the bold face shows.
    return {{"DejaVuSerif", "DejaVu Serif", dejavu / "DejaVuSerif.ttf", dejavuLicence},
            {"DejaVuSansMono", "DejaVu Sans Mono", dejavu / "DejaVuSansMono.ttf", dejavuLicence},
            {"DejaVuSerifBold", "DejaVu Serif Bold", dejavu / "DejaVuSerif-Bold.ttf", dejavuLicence}};
}

namespace {

// One line of text drawn into an RGBA picture, centred across it, its baseline at `baseline`.
class SampleLine {
public:
    SampleLine(eng::Font& font, std::string_view utf8, int pixelSize) : font_(font), size_(pixelSize) {
        font_.shape(utf8, size_, glyphs_);
        for (const auto& g : glyphs_) width_ += g.advance;
    }
    float width() const { return width_; }

    void draw(eng::RgbaPicture& picture, float baseline) {
        float pen = (static_cast<float>(picture.width) - width_) / 2;
        for (const auto& g : glyphs_) {
            const eng::GlyphSlot& slot = font_.glyph(g.glyph, size_);
            const auto& page = font_.pages().at(static_cast<std::size_t>(slot.page));
            // Only the drawn position is cut to whole pixels; pen keeps its fraction, so rounding
            // does not add up along the line.
            const int left = static_cast<int>(pen + g.xOffset) + slot.bearingX;
            // Rows count downwards, so a bearing of 64 above baseline 100 puts the top row at 36.
            const int top = static_cast<int>(baseline - g.yOffset) - slot.bearingY;
            // The slot gives its corner as a fraction of the page; adding 0.5 rounds to the
            // nearest pixel, so 36.999 gives 37, not 36.
            const int pageX = static_cast<int>(slot.u0 * static_cast<float>(page->width()) + 0.5f);
            const int pageY = static_cast<int>(slot.v0 * static_cast<float>(page->height()) + 0.5f);
            for (int y = 0; y < slot.height; ++y)
                for (int x = 0; x < slot.width; ++x) {
                    const int px = left + x, py = top + y;
                    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
                    const auto from = (static_cast<std::size_t>(pageY + y) * static_cast<std::size_t>(page->width()) +
                                       static_cast<std::size_t>(pageX + x)) *
                                          4 +
                                      3;
                    auto& to = picture.pixels[(static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) +
                                               static_cast<std::size_t>(px)) *
                                                  4 +
                                              3];
                    // Keeping the larger coverage stops the empty corner of one glyph's box from
                    // erasing a neighbour it overlaps.
                    to = std::max(to, page->pixels()[from]);
                }
            pen += g.advance;
        }
    }

private:
    // Held by reference, so the font must outlive the line.
    eng::Font& font_;
    int size_;
    std::vector<eng::ShapedGlyph> glyphs_;
    float width_ = 0;
};

}  // namespace

void SampleFontPacker::drawSample(const FontSource& font, const fs::path& pngFile) {
    std::shared_ptr<eng::Font> face;
    try {
        face = eng::Font::load(font.file);
    } catch (const eng::FontError& e) {
        throw std::runtime_error(std::string("cannot draw the sample of ") + font.name + ": " + e.what());
    }
    eng::RgbaPicture picture{kSampleWidth, kSampleHeight, {}};
    // White everywhere: the glyphs' coverage alone is the picture, tinted by whatever shows it.
    picture.pixels.assign(static_cast<std::size_t>(kSampleWidth) * kSampleHeight * 4, 255);
    // Alpha must start at 0, because draw() only ever raises it.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 0;
    SampleLine big(*face, "Aa", 88);
    big.draw(picture, 100);
    // The name as large as fits the width, up to the size the button's own text uses.
    int size = 48;
    while (size > 12 && SampleLine(*face, font.shown, size).width() > kSampleWidth - 16) size -= 2;
    // The loop above tries 48, 46 and so on until the name fits in 392 pixels; at 12 it stops
    // regardless, and draw() clips what is left over.
    SampleLine name(*face, font.shown, size);
    name.draw(picture, 176);
    eng::PngFile::write(pngFile, picture.width, picture.height, picture.pixels);
}

void SampleFontPacker::pack(const fs::path& site) {
    const ConstSettings keys;
    json records = json::array();
    for (const FontSource& font : sampleFonts()) {
        const std::string ttf = installed(font.file);
        const std::string licence = installed(font.licence);
        json manifest{{"format", 1}, {"name", font.name}, {"objects", json::object()}};
        // This path must equal the font's entry name in the zip below.
        manifest["resources"]["fonts"][font.name] = "fonts/" + font.file.filename().string();
        const std::string bytes = zipped({{"manifest.json", manifest.dump(2)},
                                          {"fonts/" + font.file.filename().string(), ttf},
                                          {"LICENSE.txt", licence}},
                                         site / "uploads/android/font_contents" / font.name);
        const std::string sample = font.name + ".png";
        drawSample(font, site / "uploads/android/font_contents" / sample);
        records.push_back({{"android_asset", font.name},
                           {"android_crc", std::to_string(crc32Of(bytes))},
                           {"android_thumbnail", sample}});
    }
    FileBytes::write(
        site / "uploads/json/fontcontents.json",
        CryptoHelper::encipherWithPassword(json{{"FONT_CONTENT", records}}.dump(), keys.beatEffect_json_DecriptPass));
    spdlog::info("packed {} fonts into {}", records.size(), site.string());
}

}  // namespace tools
