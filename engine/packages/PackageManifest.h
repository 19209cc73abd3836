#pragma once
// The manifest of an asset package ("manifest.json" at the package's root), read and checked:
// the format version, the package's name, its objects (name -> scene-format file inside the
// package), the packages it depends on, and its resources. The format is in README.md.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Texture2D.h"

namespace eng {

// A package that cannot be loaded: the message names the package file, the file inside it and
// what is wrong.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackageManifest {
    static constexpr int kFormat = 1;
    static constexpr const char* kFileName = "manifest.json";

    struct TextureEntry {
        std::string file;
        SpriteBorder border{};
    };

    std::string name;
    std::map<std::string, std::string> objects;
    std::vector<std::string> dependencies;
    std::map<std::string, TextureEntry> textures;
    std::map<std::string, std::string> fonts;
    std::map<std::string, std::string> audio;
    std::map<std::string, std::string> animations;  // files of {"clip": ...} or {"controller": ...}

    // Throws PackageError("LABEL: manifest.json: /pointer: what").
    static PackageManifest parse(const std::string& text, const std::string& label);
    // True for a package or resource name: letters, digits, '_', '-', '.'; not "." or "..".
    static bool isPlainName(const std::string& name);
};

}  // namespace eng
