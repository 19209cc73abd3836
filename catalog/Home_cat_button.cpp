/*
 * Shows a category's icon from a disk cache and switches the category's list along with its
 * toggle. start() runs fetchImg(), which downloads a missing icon, checks a cached one against the
 * server when online, and loads it as it is when offline. The routines share two members:
 * needDeleting carries the result of CheckFileSize() back to fetchImg(), and dh holds the running
 * download so that onDestroy() can cancel it.
 */
#include "catalog/Home_cat_button.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "content/ConnectivityTest.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"
#include "content/FileDownload.h"
#include "content/ThumbnailCache.h"
#include "engine/TextureLoader.h"
#include "platform/ImageCodec.h"

namespace fs = std::filesystem;

namespace {
std::optional<std::string> iconCacheFile(const std::string& url) {
    return DataFolders::cacheFileFor(DataFolders::kTestData, url);
}
}  // namespace

void Home_cat_button::reflect(eng::TypeBuilder<Home_cat_button>& t) {
    t.field("catImg_path", &Home_cat_button::catImg_path)
        .field("image", &Home_cat_button::image)
        .field("cat_ScrollerObject", &Home_cat_button::cat_ScrollerObject)
        .field("theToggle", &Home_cat_button::theToggle)
        .field("isThemeCat", &Home_cat_button::isThemeCat)
        .field("ownParent", &Home_cat_button::ownParent)
        .field("themeButtonParent", &Home_cat_button::themeButtonParent)
        .method("onChangeToggleValue", &Home_cat_button::onChangeToggleValue);
}

void Home_cat_button::awake() {
    // A toggle set through the fields wins; the one on the same object is only the fallback.
    if (!theToggle) theToggle = eng::Ref<eng::Toggle>(getComponent<eng::Toggle>());
    if (auto* toggle = theToggle.get())
        toggleChanged_ = toggle->onValueChanged.addListener([this](bool) { onChangeToggleValue(); });
}

// Reads the toggle's state itself instead of taking the event's value, so it also works when
// called by its reflected name. Switching on and switching off both reset the search, and without
// a toggle the list is hidden.
void Home_cat_button::onChangeToggleValue() {
    if (auto* home = HomeContent_Cat_Button_Handler::_instance.get()) home->resetInputSearch();
    if (auto* list = cat_ScrollerObject.get()) list->setActive(theToggle && theToggle->isOn);
}

void Home_cat_button::onPointerClick(eng::PointerEventData&) {
    if (!isThemeCat) return;
    if (auto* row = ownParent.get()) row->setActive(false);
    if (auto* themes = themeButtonParent.get()) themes->setActive(true);
    // Raised after the swap, so listeners find the theme buttons' parent already switched on.
    themeCategoryTapped.raise(this);
}

void Home_cat_button::start() {
    if (!catImg_path.empty()) startRoutine(fetchImg(catImg_path), "category icon");
}

void Home_cat_button::onDestroy() {
    if (dh) dh->Cancel();
    dh.reset();
}

eng::Routine Home_cat_button::fetchImg(std::string url) {
    const auto cache = iconCacheFile(url);
    if (!cache) co_return;
    if (fs::exists(*cache)) {
        if (ConnectivityTest::isInternetAvailable) {
            // Awaited to its end, because needDeleting holds the answer only once the check has
            // finished.
            co_await CheckFileSize(url, *cache);
            if (needDeleting) {
                co_await FireWebRequest(newDownloadBuffer(), *cache, url, DownloadRequest::standard(url));
                needDeleting = false;
            }
        } else {
            startRoutine(fetchImageForCategory(*cache), "category icon loader");
        }
    } else {
        co_await FireWebRequest(newDownloadBuffer(), *cache, url, DownloadRequest::standard(url));
    }
    co_await eng::NextFrame{};
}

eng::Routine Home_cat_button::CheckFileSize(std::string url, std::string filePath) {
    bool answered = false;
    std::optional<std::string> length;
    // The callback writes to this routine's locals by reference, which works because the routine
    // stays suspended here until the probe is done.
    co_await FileDownload::probeSize(url, [&](std::optional<std::string> value) {
        answered = true;
        length = std::move(value);
    });
    if (!answered) co_return;
    co_await eng::EndOfFrame{};
    std::error_code ec;
    const auto size = fs::file_size(filePath, ec);
    // The sizes are compared as text, so a file of 2048 bytes matches the answer "2048". An answer
    // without a length, or a file whose size cannot be read, counts as different and leads to a
    // new download.
    const bool same = !ec && length && std::to_string(size) == *length;
    if (same) {
        startRoutine(fetchImageForCategory(url), "category icon loader");
    } else {
        spdlog::info("cached icon {} differs from the server's; fetching it again", filePath);
        fs::remove(filePath, ec);
        co_await eng::EndOfFrame{};
        needDeleting = true;
    }
}

eng::Routine Home_cat_button::FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                             std::shared_ptr<platform::HttpRequest> www) {
    FileDownload download(url, path, std::move(www), std::move(buffer));
    download.onStart = [this](const auto& handler, const auto&) { dh = handler; };
    co_await download.run();
    // Cleared only if it is still this download's handler; one stored by another download must
    // stay within onDestroy()'s reach.
    if (dh == download.handler()) dh.reset();
    if (download.succeeded()) startRoutine(fetchImageForCategory(path), "category icon loader");
}

// Callers pass either the icon's address or the path of its cached file, so iconCacheFile() has to
// lead both to the same file.
eng::Routine Home_cat_button::fetchImageForCategory(std::string url) {
    const auto file = iconCacheFile(url);
    if (!file || !fs::exists(*file)) co_return;
    const auto shown = ThumbnailCache::shownPixelSize(image.get());
    auto load = eng::TextureLoader::loadCoveringAsync(*file, shown.width, shown.height);
    co_await load;
    std::shared_ptr<eng::Texture2D> texture;
    // get() hands on the loader's exception. The decoding error is caught first because its file
    // is removed, while after other errors the file stays for a later try.
    try {
        texture = load->get();
    } catch (const platform::ImageError& e) {
        // Kept, a damaged icon would be shown as nothing for good; removed, the next start fetches it.
        spdlog::warn("icon {} does not decode ({}); removed from the cache", *file, e.what());
        std::error_code ec;
        fs::remove(*file, ec);
        co_return;
    } catch (const std::exception& e) {
        spdlog::warn("icon {} not shown: {}", *file, e.what());
        co_return;
    }
    // The image is looked up only after the wait, as it may have gone while the icon was loading.
    if (auto* raw = image.get()) {
        // The old texture is destroyed outright, whoever else holds a pointer to it, so it must
        // not be one that is shown elsewhere.
        if (raw->texture) raw->texture->destroy();
        raw->texture = texture;
    }
}
