#pragma once
// Unpacks a package zip so that its folder exists only when it is whole: the archive goes into a
// hidden temporary folder beside the package folder, which takes the package folder's name once
// extraction succeeded. A failed extraction leaves no package folder (and no temporary one).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/BackgroundTask.h"

class PackageUnpacker {
public:
    // The folder a package unpacks into: its zip's path without any ".zip" in the file name;
    // nullopt (and a log line) when that name would not be one plain path segment.
    static std::optional<std::string> folderFor(const std::string& zipPath);
    // Judges the unpacked files in the temporary folder before it takes the package's name;
    // throws (any std::exception) to refuse them. Runs on the unpacking thread.
    using Check = std::function<void(const std::filesystem::path& unpacked)>;
    // Throws platform::ZipError (or a filesystem error, or what check threw) when the package
    // cannot be unpacked.
    static void unpack(const std::string& zipPath, const std::string& folder, const Check& check = {});
    // The same on a worker thread, for a routine to wait on.
    static std::shared_ptr<eng::BackgroundTask<bool>> unpackAsync(std::string zipPath, std::string folder,
                                                                  Check check = {});
};
