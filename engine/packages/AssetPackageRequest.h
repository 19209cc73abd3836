#pragma once
// Loading an asset package, as a routine waits for a web request:
//
//   auto request = eng::AssetPackage::loadFromFile(dataRoot + "/magic/" + name);
//   co_await request;
//   if (!request->error().empty()) co_return;   // logged already; nothing is in the scene
//   auto object = request->package()->loadObject(name);
//   co_await object;
//
// The file is read, unpacked and decoded (textures, fonts, audio, object files) on a worker; the
// main thread then finishes the package (dependencies, resource names, fonts, and a trial read
// of every object so that an unknown component type or field is reported now), the first time
// isDone() sees the worker done. Ask isDone() on the main thread only.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/BackgroundTask.h"
#include "engine/packages/PackageContents.h"

namespace eng {

class AssetPackage;

class AssetPackageRequest {
public:
    const std::filesystem::path& file() const { return file_; }
    bool isDone() const;
    // 0 to 1 while loading; 1 once done, whatever the outcome.
    float progress() const;
    // Empty while loading and on success; else which file of the package and what is wrong.
    std::string error() const;
    // The package once done without error; null otherwise.
    std::shared_ptr<AssetPackage> package() const;

private:
    friend class AssetPackage;
    friend class PackageCache;

    // What the package was read from: the file's bytes (compressed) or its unpacked files.
    struct Stored {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const std::map<std::string, std::string>> files;
    };
    struct Loaded {
        std::shared_ptr<PackageContents> contents;
        Stored stored;
    };
    // Starts at once. `from` (either part set) skips reading the file; `onLoaded` runs on the
    // main thread after a successful finish (the cache keeps what the package was read from).
    static std::shared_ptr<AssetPackageRequest> start(const std::filesystem::path& file, Stored from,
                                                      std::function<void(const Stored&)> onLoaded);
    void finish() const;

    std::filesystem::path file_;
    std::shared_ptr<BackgroundTask<Loaded>> task_;
    std::shared_ptr<std::atomic<float>> progress_ = std::make_shared<std::atomic<float>>(0.0f);
    std::function<void(const Stored&)> onLoaded_;
    mutable bool finished_ = false;
    mutable std::string error_;
    mutable std::shared_ptr<AssetPackage> package_;
};

}  // namespace eng
