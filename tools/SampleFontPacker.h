#pragma once
// The font server's part of a packed site: one font package per font (our asset package format,
// the font as resource "fonts" named like the package, its licence text beside it as LICENSE.txt)
// in "uploads/android/font_contents/", and the font catalog "uploads/json/fontcontents.json"
// (enciphered with the font catalog password) listing them in order with their CRC-32 and the
// file name of their sample picture: "Aa" over the font's shown name, drawn in the font itself
// (white, its coverage as alpha), written beside the packages as "<package>.png", so that the
// picker can show each font in its own face before its package is on the device.
//
// The fonts are free fonts from Debian's font packages (scripts/install-deps.sh installs them);
// a font file or licence that is missing stops the packing with its name.

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

class SampleFontPacker {
public:
    struct FontSource {
        std::string name;               // the package name, also the font's resource name
        std::string shown;              // the name as the sample picture writes it
        std::filesystem::path file;     // the TTF file
        std::filesystem::path licence;  // the licence text that travels with it
    };
    // The fonts a sample site carries, in catalog order.
    static std::vector<FontSource> sampleFonts();

    // The sample picture's size in pixels: twice the font button's inner area, same shape.
    static constexpr int kSampleWidth = 408, kSampleHeight = 208;
    // The sample picture of `font`; throws std::runtime_error.
    static void drawSample(const FontSource& font, const std::filesystem::path& pngFile);

    // Writes the packages and the catalog into siteFolder; throws std::runtime_error.
    static void pack(const std::filesystem::path& siteFolder);
};

}  // namespace tools
