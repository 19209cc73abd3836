#pragma once
// Template thumbnails: fetched once into "/00TestData/" under the last path segment of their
// address, then shown from there without any check. The items that show thumbnails reach the
// registered controller's cache through instance().
//
// A cached picture is decoded on a worker, scaled down to the size its raw image is drawn at
// (shownPixelSize), so that memory does not follow the size of what the server sends. A cached
// file that does not decode is removed, so that the next showing fetches it again.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"

class ContentDownloads;

class ThumbnailCache {
public:
    // Told when the owner's thumbnail file is at hand and being loaded (may be empty).
    using AtHand = std::function<void()>;

    // Fetches run on host, downloading through downloads.
    ThumbnailCache(eng::Component& host, ContentDownloads& downloads);
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // The cache of the registered main controller; null while none is registered or alive.
    static ThumbnailCache* instance() { return registeredHost_ ? registered_ : nullptr; }
    void registerInstance();

    // Starts fetchImg as a routine on the host.
    void fetchImgHomeData(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand);
    eng::Routine fetchImg(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand);
    // Loads the cached file of url (an address or a local path: only its last segment counts)
    // into image; with isDirectSet the texture is also raised through directSet.
    eng::Routine fetchImageForCategory(std::string url, eng::Ref<eng::RawImage> image, AtHand atHand, bool isDirectSet);
    // What a general download with the thumbnail hand-over does once its file is whole.
    std::function<void()> handOver(std::string path, eng::Ref<eng::RawImage> image, AtHand atHand);

    // The size in screen pixels at which image is drawn, each side at most kMaxShownSide; the
    // cap for a side that is not known (no rectangle, not laid out).
    static constexpr int kMaxShownSide = 1024;
    struct PixelSize {
        int width, height;
    };
    static PixelSize shownPixelSize(const eng::RawImage* image);

    // Raised with a texture loaded for direct setting (the editor's selected photo button).
    eng::Event<std::shared_ptr<eng::Texture2D>> directSet;

private:
    eng::Component& host_;
    ContentDownloads& downloads_;
    // The cache files being downloaded now: a second fetch of one waits for the first.
    std::set<std::string> inFlight_;
    // The latest load started for each raw image: an older one that ends later is not shown.
    std::map<const eng::RawImage*, std::uint64_t> latestLoad_;
    std::uint64_t loads_ = 0;

    static inline ThumbnailCache* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
