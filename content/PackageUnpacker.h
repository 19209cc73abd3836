#pragma once
// Unpacks a package zip so that its folder exists only when it is whole: the archive goes into a
// hidden temporary folder beside the package folder, which takes the package folder's name once
// extraction succeeded. A failed extraction leaves no package folder (and no temporary one).
//
// Template and music packages hold a manifest (Const::video_data_allJson) that names a lyrics
// file and an MP3; only those three files are unpacked, the manifest first, and at most
// kMaxUnpackedBytes of them. Other entries are checked as every entry is but never written, so a
// small zip cannot fill the data root with files no one reads. Without a readable manifest
// nothing but the manifest is unpacked; a named file the zip does not hold is simply absent
// (the check, or opening the package, reports either). Bytes over the budget refuse the zip.

#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/BackgroundTask.h"

class PackageUnpacker {
public:
    // The manifest, the lyrics and one track's MP3 together: a 20-minute MP3 at 320 kbit/s is
    // 48 MB, and the site's packages are well under 10 MB.
    static constexpr std::uint64_t kMaxUnpackedBytes = 64ull << 20;
    // What reading the manifest needs, copied from the settings so that a worker can use it.
    struct Keys {
        std::string manifestName, fieldPass;
        static Keys fromSettings();
    };
    // The folder a package unpacks into: its zip's path without any ".zip" in the file name;
    // nullopt (and a log line) when that name would not be one plain path segment.
    static std::optional<std::string> folderFor(const std::string& zipPath);
    // Judges the unpacked files in the temporary folder before it takes the package's name;
    // throws (any std::exception) to refuse them. Runs on the unpacking thread.
    using Check = std::function<void(const std::filesystem::path& unpacked)>;
    // Throws platform::ZipError (or a filesystem error, or what check threw) when the package
    // cannot be unpacked.
    static void unpack(const std::string& zipPath, const std::string& folder, const Check& check = {});
    static void unpack(const std::string& zipPath, const std::string& folder, const Keys& keys, const Check& check);
    // The same on a worker thread, for a routine to wait on.
    static std::shared_ptr<eng::BackgroundTask<bool>> unpackAsync(std::string zipPath, std::string folder,
                                                                  Check check = {});
};
