#include "content/PackageUnpacker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/SafePath.h"
#include "engine/JsonReader.h"
#include "platform/AtomicFile.h"
#include "platform/ZipExtractor.h"

namespace fs = std::filesystem;

namespace {

// A manifest's file name as the zip reader normalises entry names ("./a//b" is "a/b").
std::string normalised(const std::string& name) {
    std::string out;
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t slash = name.find('/', from);
        if (slash == std::string::npos) slash = name.size();
        const std::string segment = name.substr(from, slash - from);
        from = slash + 1;
        if (segment.empty() || segment == ".") continue;
        out += (out.empty() ? "" : "/") + segment;
    }
    return out;
}

// The files the unpacked manifest names: the first record of "MUSIC_CONTENT", its lyrics file
// and its MP3, each enciphered with the field password. None when there is no manifest or it
// cannot be read: the package's own check, or opening it, reports what is wrong.
std::set<std::string> namedFiles(const fs::path& manifest, const PackageUnpacker::Keys& keys) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in) {
        spdlog::warn("{}: no {}, so nothing else is unpacked", manifest.parent_path().string(), keys.manifestName);
        return {};
    }
    std::set<std::string> out;
    try {
        const nlohmann::json doc = eng::parseJsonLimited(in);
        const nlohmann::json& first = doc.at("MUSIC_CONTENT").at(0);
        for (const char* key : {"music_json_file", "music_mp3_file"})
            out.insert(normalised(CryptoHelper::encryptName(first.at(key).get<std::string>(), keys.fieldPass)));
    } catch (const std::exception& e) {
        spdlog::warn("{} cannot be read, so nothing else is unpacked: {}", manifest.string(), e.what());
        return {};
    }
    return out;
}

}  // namespace

PackageUnpacker::Keys PackageUnpacker::Keys::fromSettings() { return {Const::video_data_allJson, Const::test_pass}; }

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
    unpack(zipPath, folder, Keys::fromSettings(), check);
}

void PackageUnpacker::unpack(const std::string& zipPath, const std::string& folder, const Keys& keys,
                             const Check& check) {
    const fs::path target(folder);
    const fs::path temp = platform::temporarySibling(target);
    std::error_code ec;
    try {
        fs::create_directories(temp);
        platform::ZipExtractor::Limits limits;
        limits.maxTotalBytes = kMaxUnpackedBytes;
        platform::ZipExtractor::extract(zipPath, temp, limits,
                                        [&](const std::string& path) { return path == keys.manifestName; });
        const std::set<std::string> named = namedFiles(temp / keys.manifestName, keys);
        // The manifest's bytes count against the same budget as the files it names.
        const std::uintmax_t manifestBytes = fs::file_size(temp / keys.manifestName, ec);
        if (!ec) limits.maxTotalBytes -= std::min<std::uint64_t>(manifestBytes, limits.maxTotalBytes);
        ec.clear();
        platform::ZipExtractor::extract(zipPath, temp, limits,
                                        [&](const std::string& path) { return named.count(path) > 0; });
        if (check) check(temp);
        // An older copy of the package gives way to the new one.
        fs::remove_all(target, ec);
        fs::rename(temp, target);
    } catch (...) {
        fs::remove_all(temp, ec);
        throw;
    }
    spdlog::info("unpacked {} into {}", zipPath, folder);
}

std::shared_ptr<eng::BackgroundTask<bool>> PackageUnpacker::unpackAsync(std::string zipPath, std::string folder,
                                                                        Check check) {
    return eng::BackgroundTask<bool>::run([zipPath = std::move(zipPath), folder = std::move(folder),
                                           check = std::move(check), keys = Keys::fromSettings()] {
        unpack(zipPath, folder, keys, check);
        return true;
    });
}
