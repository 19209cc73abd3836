/*
 * Shows thumbnails from files on disk and downloads the ones that are not there yet. fetchImg
 * picks the way; a file at hand and a finished download both end in fetchImageForCategory, which
 * decodes the file and gives the texture to the raw image. inFlight_ holds cache paths while they
 * download, and latestLoad_ decides which of several loads for one image may be shown.
 */
#include "content/ThumbnailCache.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/ContentDownloads.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"
#include "engine/TextureLoader.h"
#include "engine/ui/RectTransform.h"
#include "platform/ImageCodec.h"

namespace fs = std::filesystem;

ThumbnailCache::ThumbnailCache(eng::Component& host, ContentDownloads& downloads)
    : host_(host), downloads_(downloads) {}

// The bare pointer cannot tell whether the cache still lives; instance() judges by the host's
// reference, so the cache must live as long as its host.
void ThumbnailCache::registerInstance() {
    registered_ = this;
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

void ThumbnailCache::fetchImgHomeData(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand) {
    host_.startRoutine(fetchImg(std::move(url), std::move(image), std::move(atHand)), "thumbnail fetch");
}

std::function<void()> ThumbnailCache::handOver(std::string path, eng::Ref<eng::RawImage> image, AtHand atHand) {
    return [this, path = std::move(path), image = std::move(image), atHand = std::move(atHand)] {
        // atHand must bear a second call: fetchImageForCategory calls it again once it finds the
        // file.
        if (atHand) atHand();
        host_.startRoutine(fetchImageForCategory(path, image, atHand, false), "thumbnail loader");
    };
}

eng::Routine ThumbnailCache::fetchImg(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand) {
    const auto cache = DataFolders::cacheFileFor(DataFolders::kTestData, url);
    if (!cache) co_return;
    // After the wait the file is looked for afresh: a download that succeeded is shown from the
    // cache, one that left no file is tried again here.
    if (inFlight_.count(*cache)) co_await eng::WaitUntil{[this, file = *cache] { return !inFlight_.count(file); }};

    if (fs::exists(*cache)) {
        host_.startRoutine(fetchImageForCategory(*cache, image, atHand, false), "thumbnail loader");
    } else {
        inFlight_.insert(*cache);
        // Frees the path however the routine ends, by an exception too; a path left in the set
        // would keep later fetches of it waiting forever.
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

ThumbnailCache::PixelSize ThumbnailCache::shownPixelSize(const eng::RawImage* image) {
    PixelSize size{kMaxShownSide, kMaxShownSide};
    const auto* rect = image ? eng::RectTransform::of(image->gameObject()) : nullptr;
    if (!rect) return size;
    const auto corners = rect->worldCorners();  // lower-left, upper-left, upper-right, lower-right
    // Rounds up and caps: 199.2 gives 200, 3000 gives 1024, and a side of length 0 counts as
    // unknown and gives 1024.
    auto side = [](eng::Vec2 a, eng::Vec2 b) {
        const double length = std::ceil(std::hypot(b.x - a.x, b.y - a.y));
        return length >= 1 ? static_cast<int>(std::min<double>(length, kMaxShownSide)) : kMaxShownSide;
    };
    return {side(corners[0], corners[3]), side(corners[0], corners[1])};
}

eng::Routine ThumbnailCache::fetchImageForCategory(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand,
                                                   bool isDirectSet) {
    const auto file = DataFolders::cacheFileFor(DataFolders::kTestData, url);
    if (!file || !fs::exists(*file)) co_return;
    if (atHand) atHand();
    const eng::RawImage* target = image.get();
    const std::uint64_t mine = ++loads_;
    // If loads 4 and 5 run for one image, the map holds 5, so load 4 finds a foreign number when
    // it ends and leaves the image alone.
    if (target) latestLoad_[target] = mine;
    const PixelSize shown = shownPixelSize(target);
    auto load = eng::TextureLoader::loadCoveringAsync(*file, shown.width, shown.height);
    co_await load;
    // The image may have died during the wait, so target serves only as a key here. The entry is
    // cleared before the result is taken, so that a failed load leaves none behind.
    const auto entry = target ? latestLoad_.find(target) : latestLoad_.end();
    const bool latest = entry != latestLoad_.end() && entry->second == mine;
    if (latest) latestLoad_.erase(entry);

    std::shared_ptr<eng::Texture2D> texture;
    try {
        texture = load->get();
    } catch (const platform::ImageError& e) {
        // A damaged or cut file would otherwise count as cached for good.
        spdlog::warn("thumbnail {} does not decode ({}); removed from the cache", *file, e.what());
        std::error_code ec;
        fs::remove(*file, ec);
        co_return;
    } catch (const fs::filesystem_error& e) {
        spdlog::debug("thumbnail {} not read: {}", *file, e.what());
        co_return;
    }
    if (auto* raw = image.get(); raw && latest) {
        // The replaced texture is destroyed at once, so it must not be in use by another image.
        if (raw->texture && raw->texture != texture) raw->texture->destroy();
        raw->texture = texture;
        raw->color = eng::Color{1, 1, 1, 1};
    }
    // Raised even when a newer load has overtaken this one or the image is gone.
    if (isDirectSet) directSet.raise(texture);
    co_await eng::NextFrame{};
}
