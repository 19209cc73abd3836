/*
 * Keeps a list object's active state in step with a toggle and puts a category icon on a raw
 * image. awake subscribes to the toggle, and start launches fetchIcon, which downloads the icon
 * when the cache has no file for it and then passes the cached path to showIcon. While a transfer
 * runs its handler sits in dh, so that onDestroy can cancel it.
 */
#include "music/Audio_cat_button.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/DataFolders.h"
#include "content/FileDownload.h"
#include "content/ThumbnailCache.h"
#include "engine/TextureLoader.h"

namespace fs = std::filesystem;

void Audio_cat_button::reflect(eng::TypeBuilder<Audio_cat_button>& t) {
    t.field("catImg_path", &Audio_cat_button::catImg_path)
        .field("cat_ScrollerObject", &Audio_cat_button::cat_ScrollerObject)
        .field("image", &Audio_cat_button::image)
        .field("theToggle", &Audio_cat_button::theToggle)
        .method("onChangeToggleValue", &Audio_cat_button::onChangeToggleValue);
}

void Audio_cat_button::awake() {
    // A toggle that is already set is kept; otherwise one on the same object is looked up.
    if (!theToggle) theToggle = eng::Ref<eng::Toggle>(getComponent<eng::Toggle>());
    if (auto* toggle = theToggle.get())
        toggleChanged_ = toggle->onValueChanged.addListener([this](bool) { onChangeToggleValue(); });
}

void Audio_cat_button::onChangeToggleValue() {
    // Without a toggle the condition is false, so the list is switched off.
    if (auto* list = cat_ScrollerObject.get()) list->setActive(theToggle && theToggle->isOn);
}

// A record without an icon leaves the icon folder's address alone: nothing to fetch.
void Audio_cat_button::start() {
    if (!catImg_path.empty() && catImg_path != Const::audio_cat_icon_path)
        startRoutine(fetchIcon(catImg_path), "music category icon");
}

void Audio_cat_button::onDestroy() {
    if (dh) dh->Cancel();
    dh.reset();
}

eng::Routine Audio_cat_button::fetchIcon(std::string url) {
    const auto cache = DataFolders::cacheFileFor(DataFolders::kTestData, url);
    if (!cache) co_return;
    if (!fs::exists(*cache)) {
        FileDownload download(url, *cache);
        // The handler is known once the download starts, so dh is filled from this callback.
        download.onStart = [this](const auto& handler, const auto&) { dh = handler; };
        co_await download.run();
        if (dh == download.handler()) dh.reset();
        if (!download.succeeded()) co_return;
    }
    co_await showIcon(*cache);
}

eng::Routine Audio_cat_button::showIcon(std::string file) {
    const auto shown = ThumbnailCache::shownPixelSize(image.get());
    auto load = eng::TextureLoader::loadCoveringAsync(file, shown.width, shown.height);
    co_await load;
    try {
        // get() comes before the old texture is destroyed, so a failed load leaves the image as it
        // was.
        auto texture = load->get();
        if (auto* raw = image.get()) {
            if (raw->texture) raw->texture->destroy();
            raw->texture = texture;
        }
    } catch (const std::exception& e) {
        // Kept, a damaged icon would never be shown; removed, the next run fetches it again.
        spdlog::warn("music category icon {} not shown ({}); removed from the cache", file, e.what());
        // The error_code form keeps a failed removal from throwing out of the handler.
        std::error_code ec;
        fs::remove(file, ec);
    }
}
