/*
 * Unpacks a package zip into a folder that appears under its final name only when complete.
 * unpack() extracts into a temporary sibling, runs the caller's check there and then renames it;
 * unpackAsync() does the same as a background task.
 */
#include "content/PackageUnpacker.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/SafePath.h"
#include "platform/AtomicFile.h"
#include "platform/ZipExtractor.h"

namespace fs = std::filesystem;

std::optional<std::string> PackageUnpacker::folderFor(const std::string& zipPath) {
    const fs::path zip(zipPath);
    std::string name = zip.filename().string();
    for (std::size_t at; (at = name.find(".zip")) != std::string::npos;) name.erase(at, 4);
    if (!SafePath::isSafeSegment(name)) {
        spdlog::warn("refused package '{}': its folder name would be '{}'", zipPath, name);
        return std::nullopt;
    }
    return (zip.parent_path() / name).string();
}

void PackageUnpacker::unpack(const std::string& zipPath, const std::string& folder, const Check& check) {
    const fs::path target(folder);
    const fs::path temp = platform::temporarySibling(target);
    std::error_code ec;
    try {
        fs::create_directories(temp);
        platform::ZipExtractor::extract(zipPath, temp);
        // A check rejects the package by throwing. It runs before the older copy is removed, so
        // that copy survives a bad package.
        if (check) check(temp);
        // An older copy of the package gives way to the new one.
        fs::remove_all(target, ec);
        fs::rename(temp, target);
    } catch (...) {
        fs::remove_all(temp, ec);
        // Passed on after the clean-up, so the caller, or the task started by unpackAsync(),
        // learns of the failure.
        throw;
    }
    spdlog::info("unpacked {} into {}", zipPath, folder);
}

std::shared_ptr<eng::BackgroundTask<bool>> PackageUnpacker::unpackAsync(std::string zipPath, std::string folder,
                                                                        Check check) {
    return eng::BackgroundTask<bool>::run(
        [zipPath = std::move(zipPath), folder = std::move(folder), check = std::move(check)] {
            unpack(zipPath, folder, check);
            return true;
        });
}
