#pragma once
// The engine's cache of asset packages: what package files were loaded through it, kept in
// memory by path and version, so that loading the same unchanged file again reads no disk and
// unpacks nothing. In compressed storage an entry is the package file's bytes as they are (it is
// unpacked again on each load); otherwise it is the unpacked files, larger but ready to decode.
// The cache is bounded (a byte budget and a number of entries; the least recently used go
// first). An entry counts only while its file keeps its size and modification time; a load with
// another version replaces it. clear() empties it (the app's clear-cache entry); packages
// already loaded stay loaded. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/packages/AssetPackageRequest.h"

namespace eng {

class PackageCache {
public:
    static constexpr std::uint64_t kDefaultBudgetBytes = 256ull << 20;
    static constexpr std::size_t kMaxEntries = 32;

    // Always ready: the cache lives in memory and needs no preparation. (Callers wait for it
    // before their first download, which costs them nothing here.)
    static bool ready() { return true; }
    static bool compressed();
    static void setCompressed(bool on);
    static void setBudget(std::uint64_t bytes);

    // Loads the package at `file` as AssetPackage::loadFromFile does, through the cache.
    static std::shared_ptr<AssetPackageRequest> load(const std::filesystem::path& file, std::uint32_t version = 0);

    // Empties the cache. True when it could be emptied (always: loads under way keep their own data).
    static bool clear();
    static std::size_t entryCount();
    static std::uint64_t storedBytes();
    // Loads that the cache answered without reading the file.
    static std::uint64_t hits();
};

}  // namespace eng
