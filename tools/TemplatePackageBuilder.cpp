/*
 * Gathers a template's sources into the named entries of an asset package. Textures are drawn and
 * encoded as PNG, animations are checked and copied, and the single top object is renamed to the
 * asset name; the manifest then ties these together by path. Writing the zip and computing the
 * digest work from the same source folder, and the digest shares its file list with the animation
 * step.
 */
#include "tools/TemplatePackageBuilder.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/JsonReader.h"
#include "platform/ImageCodec.h"
#include "tools/FileBytes.h"
#include "tools/PackStamps.h"
#include "tools/TemplateArt.h"
#include "tools/ZipWriter.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Adds the path to JSON errors, whose own text doesn't know the file. Errors of other kinds, such
// as a failed read, pass through unchanged.
json readJson(const fs::path& p) {
    try {
        return eng::parseJsonLimited(FileBytes::read(p));
    } catch (const json::exception& e) {
        throw std::runtime_error(p.string() + ": " + e.what());
    }
}

// The source files in a stable order: the two top files, then the animations by name.
std::vector<fs::path> sourceFiles(const fs::path& folder) {
    // The two top files are listed without a look at the disk, so a missing one fails when it is
    // read. A missing animations folder just means no animations.
    std::vector<fs::path> files{folder / "template.json", folder / "art.json"};
    std::vector<fs::path> animations;
    if (fs::is_directory(folder / "animations"))
        for (auto& e : fs::directory_iterator(folder / "animations"))
            if (e.is_regular_file() && e.path().extension() == ".json") animations.push_back(e.path());
    // Directory order is unspecified; unsorted, the same sources could give another digest.
    std::sort(animations.begin(), animations.end());
    files.insert(files.end(), animations.begin(), animations.end());
    return files;
}

}  // namespace

TemplatePackageBuilder::Entries TemplatePackageBuilder::build(const fs::path& folder, const std::string& assetName) {
    Entries entries;
    json textures = json::object(), animations = json::object();

    const fs::path artFile = folder / "art.json";
    const json art = readJson(artFile);
    for (auto& [name, texture] : art.at("textures").items()) {
        platform::Image image;
        try {
            image = TemplateArt::draw(texture);
        } catch (const std::exception& e) {
            throw std::runtime_error(artFile.string() + ": texture '" + name + "': " + e.what());
        }
        const auto png = platform::encodePng(image);
        const std::string file = "textures/" + name + ".png";
        entries.emplace_back(file, std::string(png.begin(), png.end()));
        // A plain texture is listed as its path, such as "textures/frame.png"; one with a border
        // becomes an object holding "file" and "border".
        textures[name] =
            texture.contains("border") ? json{{"file", file}, {"border", texture.at("border")}} : json(file);
    }

    for (const fs::path& file : sourceFiles(folder)) {
        // Skips template.json and art.json, which the shared list also holds.
        if (file.parent_path().filename() != "animations") continue;
        const std::string name = file.stem().string();
        readJson(file);  // a typing fault is named here, with the source file
        entries.emplace_back("animations/" + name + ".json", FileBytes::read(file));
        animations[name] = "animations/" + name + ".json";
    }

    const fs::path objectFile = folder / "template.json";
    json object = readJson(objectFile);
    if (!object.contains("objects") || !object["objects"].is_array() || object["objects"].size() != 1)
        throw std::runtime_error(objectFile.string() + ": holds not exactly one top object");
    object["objects"][0]["name"] = assetName;  // the app takes the object of the package's name
    const std::string objectEntry = "objects/" + assetName + ".json";
    entries.emplace_back(objectEntry, object.dump(1));

    json resources{{"textures", textures}};
    if (!animations.empty()) resources["animations"] = animations;
    const json manifest{
        {"format", 1}, {"name", assetName}, {"objects", {{assetName, objectEntry}}}, {"resources", resources}};
    // Built last, once the paths are known, but placed first in the package.
    entries.insert(entries.begin(), {"manifest.json", manifest.dump(2)});
    return entries;
}

void TemplatePackageBuilder::write(const fs::path& folder, const std::string& assetName, const fs::path& file) {
    // The build completes before the writer is called, so a source fault leaves an existing
    // package untouched.
    const Entries entries = build(folder, assetName);
    ZipWriter::write(file, entries);
}

std::string TemplatePackageBuilder::sourceDigest(const fs::path& folder) {
    std::string all;
    for (const fs::path& file : sourceFiles(folder)) {
        const std::string bytes = FileBytes::read(file);
        // Name and size come before the bytes so that file boundaries count: moving text from the
        // end of one file to the start of the next changes the digest.
        all += file.filename().string() + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
    }
    return PackStamps::digestOf(all);
}

}  // namespace tools
