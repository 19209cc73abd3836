#pragma once
// The font server's part of a packed site: one font package per font (our asset package format,
// the font as resource "fonts" named like the package, its licence text beside it as LICENSE.txt)
// in "uploads/android/font_contents/", and the font catalog "uploads/json/fontcontents.json"
// (enciphered with the font catalog password) listing them in order with their CRC-32.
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
        std::filesystem::path file;     // the TTF file
        std::filesystem::path licence;  // the licence text that travels with it
    };
    // The fonts a sample site carries, in catalog order.
    static std::vector<FontSource> sampleFonts();

    // Writes the packages and the catalog into siteFolder; throws std::runtime_error.
    static void pack(const std::filesystem::path& siteFolder);
};

}  // namespace tools
