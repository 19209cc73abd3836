#include "tools/SampleFontPacker.h"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"

namespace tools {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string() + " (is its Debian font package installed?)");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string zipped(const std::vector<std::pair<std::string, std::string>>& entries, const fs::path& file) {
    fs::create_directories(file.parent_path());
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("cannot create " + file.string());
    for (auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("cannot add " + name + " to " + file.string());
        }
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot write " + file.string());
    return readAll(file);
}

// The CRC-32 (IEEE) that the catalog publishes with a package.
std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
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
        const std::string ttf = readAll(font.file);
        const std::string licence = readAll(font.licence);
        json manifest{{"format", 1}, {"name", font.name}, {"objects", json::object()}};
        manifest["resources"]["fonts"][font.name] = "fonts/" + font.file.filename().string();
        const std::string bytes = zipped({{"manifest.json", manifest.dump(2)},
                                          {"fonts/" + font.file.filename().string(), ttf},
                                          {"LICENSE.txt", licence}},
                                         site / "uploads/android/font_contents" / font.name);
        records.push_back({{"android_asset", font.name}, {"android_crc", std::to_string(crc32Of(bytes))}});
    }
    writeAll(
        site / "uploads/json/fontcontents.json",
        CryptoHelper::encipherWithPassword(json{{"FONT_CONTENT", records}}.dump(), keys.beatEffect_json_DecriptPass));
    spdlog::info("packed {} fonts into {}", records.size(), site.string());
}

}  // namespace tools
