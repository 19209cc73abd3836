#pragma once
// Template thumbnails: fetched once into "/00TestData/" under the last path segment of their
// address, then shown from there without any check. The items that show thumbnails reach the
// registered controller's cache through instance().

#include <functional>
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

    // Raised with a texture loaded for direct setting (the editor's selected photo button).
    eng::Event<std::shared_ptr<eng::Texture2D>> directSet;

private:
    eng::Component& host_;
    ContentDownloads& downloads_;
    // The cache files being downloaded now: a second fetch of one waits for the first.
    std::set<std::string> inFlight_;

    static inline ThumbnailCache* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
