#pragma once
// A template's asset package built from its sources, a folder samples/templates/NAME/:
//
//   template.json        the template object: one object tree in the scene-file format
//   art.json             its textures, drawn by code (tools/TemplateArt.h); a texture may say
//                        "border": [l, b, r, t] for sliced images
//   animations/*.json    its clips and controllers ({"clip": ...} or {"controller": ...}), each
//                        a resource named after its file (without ".json")
//
// The package is named after the template's asset name, and so is its object (whatever the
// source calls its root), as the app takes the object of the package's own name. Objects name
// textures and animations as "package:NAME".

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

class TemplatePackageBuilder {
public:
    // The package's entries (name, bytes) for the zip; throws std::runtime_error naming the
    // source file and the fault.
    using Entries = std::vector<std::pair<std::string, std::string>>;
    static Entries build(const std::filesystem::path& sourceFolder, const std::string& assetName);
    // Builds the package into `file` (through a temporary file beside it, so that a failed build
    // leaves no half-written package).
    static void write(const std::filesystem::path& sourceFolder, const std::string& assetName,
                      const std::filesystem::path& file);
    // A digest of every source file (names and bytes), for the packer's up-to-date check.
    static std::string sourceDigest(const std::filesystem::path& sourceFolder);
};

}  // namespace tools
