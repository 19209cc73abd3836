#include "content/ThumbnailCache.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/ContentDownloads.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"
#include "engine/TextureLoader.h"

namespace fs = std::filesystem;

ThumbnailCache::ThumbnailCache(eng::Component& host, ContentDownloads& downloads)
    : host_(host), downloads_(downloads) {}

void ThumbnailCache::registerInstance() {
    registered_ = this;
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

void ThumbnailCache::fetchImgHomeData(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand) {
    host_.startRoutine(fetchImg(std::move(url), std::move(image), std::move(atHand)), "thumbnail fetch");
}

std::function<void()> ThumbnailCache::handOver(std::string path, eng::Ref<eng::RawImage> image, AtHand atHand) {
    return [this, path = std::move(path), image = std::move(image), atHand = std::move(atHand)] {
        if (atHand) atHand();
        host_.startRoutine(fetchImageForCategory(path, image, atHand, false), "thumbnail loader");
    };
}

eng::Routine ThumbnailCache::fetchImg(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand) {
    const auto cache = DataFolders::cacheFileFor(DataFolders::kTestData, url);
    if (!cache) co_return;
    if (inFlight_.count(*cache)) co_await eng::WaitUntil{[this, file = *cache] { return !inFlight_.count(file); }};

    if (fs::exists(*cache)) {
        host_.startRoutine(fetchImageForCategory(*cache, image, atHand, false), "thumbnail loader");
    } else {
        inFlight_.insert(*cache);
        struct Done {
            std::set<std::string>& set;
            std::string file;
            ~Done() { set.erase(file); }
        } done{inFlight_, *cache};
        co_await downloads_.FireWebRequest(newDownloadBuffer(), *cache, url, DownloadRequest::standard(url), false,
                                           handOver(*cache, image, atHand));
    }
    co_await eng::NextFrame{};
}

eng::Routine ThumbnailCache::fetchImageForCategory(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand,
                                                   bool isDirectSet) {
    const auto file = DataFolders::cacheFileFor(DataFolders::kTestData, url);
    if (!file || !fs::exists(*file)) co_return;
    if (atHand) atHand();
    try {
        auto texture = eng::TextureLoader::loadNow(*file);
        if (auto* raw = image.get()) {
            if (raw->texture && raw->texture != texture) raw->texture->destroy();
            raw->texture = texture;
            raw->color = eng::Color{1, 1, 1, 1};
        }
        if (isDirectSet) directSet.raise(texture);
    } catch (const fs::filesystem_error& e) {
        spdlog::debug("thumbnail {} not read: {}", *file, e.what());
    }
    co_await eng::NextFrame{};
}
