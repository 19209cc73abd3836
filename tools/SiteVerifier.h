#pragma once
// `verify`: checks a content site folder as the app will read it, and names every fault found:
// - every catalog deciphers (with the app's own password for it) and parses as JSON;
// - every file a catalog names is there: category icons, template thumbnails, preview videos,
//   template packages and asset packages, music packages;
// - every template package (zip) holds its manifest "system_log.json", whose enciphered names
//   decipher and name files inside the zip;
// - every asset package loads in the engine and holds the object its name promises;
// - no template package unpacks into a folder named like a preview video (on the device both
//   live in one folder).
// Each fault is one line: the file it concerns, then what is wrong.

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

class SiteVerifier {
public:
    // The faults of the site, in a stable order; empty when it is sound. Runs an engine of its
    // own for the asset packages when none is running.
    static std::vector<std::string> verify(const std::filesystem::path& site);
};

}  // namespace tools
