#pragma once
// Writing a zip of in-memory entries (libzip), for the packers: the archive is written beside its
// target under ".part" and renamed when complete, so a failed run leaves no half-written zip.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

class ZipWriter {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;  // name in the zip, bytes
    // Creates the target's folder; throws std::runtime_error naming the file on any failure.
    static void write(const std::filesystem::path& file, const Entries& entries);
};

}  // namespace tools
