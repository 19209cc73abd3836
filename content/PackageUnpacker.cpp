#include "content/PackageUnpacker.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "platform/AtomicFile.h"
#include "platform/ZipExtractor.h"

namespace fs = std::filesystem;

void PackageUnpacker::unpack(const std::string& zipPath, const std::string& folder) {
    const fs::path target(folder);
    const fs::path temp = platform::temporarySibling(target);
    std::error_code ec;
    try {
        fs::create_directories(temp);
        platform::ZipExtractor::extract(zipPath, temp);
        // An older copy of the package gives way to the new one.
        fs::remove_all(target, ec);
        fs::rename(temp, target);
    } catch (...) {
        fs::remove_all(temp, ec);
        throw;
    }
    spdlog::info("unpacked {} into {}", zipPath, folder);
}

std::shared_ptr<eng::BackgroundTask<bool>> PackageUnpacker::unpackAsync(std::string zipPath, std::string folder) {
    return eng::BackgroundTask<bool>::run([zipPath = std::move(zipPath), folder = std::move(folder)] {
        unpack(zipPath, folder);
        return true;
    });
}
