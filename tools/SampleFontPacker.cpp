/*
 * Builds the font part of a site from fonts installed on the system. For each font, pack reads the
 * TTF and its licence, zips them with a manifest, reads the zip back and takes its CRC-32 for the
 * catalog. The catalog is written after the last package, so a missing font stops the run before
 * that; packages written by then stay.
 */
#include "tools/SampleFontPacker.h"

#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "tools/FileBytes.h"
#include "tools/ZipWriter.h"

namespace tools {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A font's file or licence text, which its Debian font package installs.
std::string installed(const fs::path& p) {
    // Checked before reading so that the error can hint at the package to install.
    if (!fs::is_regular_file(p))
        throw std::runtime_error("cannot read " + p.string() + " (is its Debian font package installed?)");
    return FileBytes::read(p);
}

// The package's zip, written whole, and its bytes (for the catalog's checksum).
std::string zipped(const ZipWriter::Entries& entries, const fs::path& file) {
    ZipWriter::write(file, entries);
    return FileBytes::read(file);
}

// The CRC-32 (IEEE) that the catalog publishes with a package.
std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The subtraction gives all ones when the low bit is set and 0 otherwise, so the
        // polynomial is applied without a branch: a crc of 1 becomes 0 ^ 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

std::vector<SampleFontPacker::FontSource> SampleFontPacker::sampleFonts() {
    // fonts-dejavu-core: free licence (Bitstream Vera / Arev terms) that allows redistribution.
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    const fs::path dejavuLicence = "/usr/share/doc/fonts-dejavu-core/copyright";
    return {{"DejaVuSerif", dejavu / "DejaVuSerif.ttf", dejavuLicence},
            {"DejaVuSansMono", dejavu / "DejaVuSansMono.ttf", dejavuLicence},
            {"DejaVuSerifBold", dejavu / "DejaVuSerif-Bold.ttf", dejavuLicence}};
}

void SampleFontPacker::pack(const fs::path& site) {
    const ConstSettings keys;
    json records = json::array();
    for (const FontSource& font : sampleFonts()) {
        const std::string ttf = installed(font.file);
        const std::string licence = installed(font.licence);
        json manifest{{"format", 1}, {"name", font.name}, {"objects", json::object()}};
        // Indexing creates the missing "resources" and "fonts" objects. The path must equal the
        // name of the font's zip entry below.
        manifest["resources"]["fonts"][font.name] = "fonts/" + font.file.filename().string();
        const std::string bytes = zipped({{"manifest.json", manifest.dump(2)},
                                          {"fonts/" + font.file.filename().string(), ttf},
                                          {"LICENSE.txt", licence}},
                                         site / "uploads/android/font_contents" / font.name);
        // The checksum is stored as decimal text, not as a number. As records is an array, the two
        // pairs are appended as one object.
        records.push_back({{"android_asset", font.name}, {"android_crc", std::to_string(crc32Of(bytes))}});
    }
    FileBytes::write(
        site / "uploads/json/fontcontents.json",
        CryptoHelper::encipherWithPassword(json{{"FONT_CONTENT", records}}.dump(), keys.beatEffect_json_DecriptPass));
    spdlog::info("packed {} fonts into {}", records.size(), site.string());
}

}  // namespace tools
