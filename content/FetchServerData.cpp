// The main controller's content client: file downloads with size probe and progress, the
// package download that unpacks a zip, cancelling, the catalog synchronisation chain, and the
// thumbnail fetch and loader.

#include "app/FetchServerData.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/HomeVideo_Data.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/DownloadRequest.h"
#include "content/NumberFormat.h"
#include "content/PackageUnpacker.h"
#include "content/SafePath.h"
#include "creations/VideoPreviewScreen.h"
#include "engine/GameObject.h"
#include "engine/TextureLoader.h"
#include "engine/WebRequest.h"
#include "music/AudioManager.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;
using platform::HttpRequest;

namespace {

constexpr const char* kSomethingWrong = "Something Went Wrong. Please Try Again...";

// A reference that is cleared only while it still names the given handler: several downloads
// may be in flight, and each clears only its own.
template <class T>
void clearIfSame(std::shared_ptr<T>& field, const std::shared_ptr<T>& mine) {
    if (field == mine) field.reset();
}

// The cache files being downloaded now: a second fetch of one waits for the first.
std::set<std::string>& thumbnailsInFlight() {
    // Built on first use and kept until the process ends, so a reference that a suspended routine
    // holds across its waits stays valid.
    static std::set<std::string> files;
    return files;
}

}  // namespace

// ---- size probe and progress --------------------------------------------------------------

eng::Routine FetchServerData::CheckFileSize(std::string url, std::function<void(std::optional<std::string>)> callback) {
    // Hands the raw header text to the callback and leaves parsing to it. After a network error
    // the callback is not called at all, so a caller has to set its default before it waits here.
    // The HTTP status is not looked at.
    auto head = eng::sendWebRequest(HttpRequest::head(url));
    eng::AbortUnlessDone release(head);
    co_await head;
    if (head->isNetworkError()) {
        spdlog::error("response header is null ({}: {})", url, head->error());
        co_return;
    }
    callback(head->hasResponseHeader("Content-Length") ? std::optional(head->responseHeader("Content-Length"))
                                                       : std::nullopt);
}

namespace {
// The probe's callback shared by both progress displays.
std::function<void(std::optional<std::string>)> storeProbedSize(std::uint64_t& totalData) {
    // The counter is captured by reference and written when the probe answers, so it must outlive
    // the probe. Without a usable header the user sees the toast and the counter keeps the 0 that
    // both progress routines give it first.
    return [&totalData](std::optional<std::string> length) {
        if (!length || length->empty()) {
            platform::Toast::show(kSomethingWrong);
            return;
        }
        std::uint64_t value = 0;
        const char* end = length->data() + length->size();
        auto [ptr, ec] = std::from_chars(length->data(), end, value);
        // The whole text has to be a number: "2048" gives 2048, while "2048 bytes" or a value
        // beyond 64 bits gives 0, which the progress loops take as an unknown size.
        totalData = (ec == std::errc() && ptr == end) ? value : 0;
    };
}
}  // namespace

void FetchServerData::showDownloadProgress(float fraction) {
    // Label and bar are fed from the same fraction, so 0.25 writes 25.0 % and fills a quarter of
    // the bar. Either widget may be absent, and the other is still updated.
    if (auto* text = downloadPercentageText.get()) text->text = NumberFormat::percent1(fraction);
    if (auto* filler = downloadFiller.get()) filler->fillAmount = fraction;
}

// Leaves the popup hidden and at zero, so the next package download does not open on the figures
// of the last one.
void FetchServerData::resetDownloadPopup() {
    if (auto* popup = downLoadVideoDataPopup.get()) popup->SetActive(false);
    if (auto* text = downloadPercentageText.get()) text->text = "0 %";
    if (auto* filler = downloadFiller.get()) filler->fillAmount = 0;
}

eng::Routine FetchServerData::DownloadProgress(std::shared_ptr<HttpRequest> uwr, std::string url, bool isDisplay) {
    // The caller has already sent uwr, so the body may be arriving while the size probe below is
    // still out, and a short download can be over before the loop is reached. The old size is
    // cleared first, since a failed probe leaves this field alone and the loop would divide by the
    // length of another file.
    totalData = 0;
    showDownloadProgress(0);
    co_await CheckFileSize(url, storeProbedSize(totalData));
    while (!uwr->isDone()) {
        // With 524,288 bytes received of 2,097,152 the fraction is 0.25. An unknown size of 0 must
        // not become the divisor, so the display then stays at zero while the wait goes on. With
        // isDisplay false the routine still resets the display above, but shows no further
        // progress.
        if (isDisplay && totalData != 0)
            showDownloadProgress(static_cast<float>(uwr->bytesReceived()) / static_cast<float>(totalData));
        // Gives the frame back on each pass; without it the loop would spin and hold up the whole
        // app until the request ended.
        co_await eng::NextFrame{};
    }
    co_await eng::EndOfFrame{};
}

eng::Routine FetchServerData::DownloadVideoProgress(std::shared_ptr<HttpRequest> uwr, std::string url, bool) {
    // Works like DownloadProgress, but writes to the buffering label and has a second way to end.
    totalData = 0;
    if (auto* text = DownloadVideoProgressText.get()) text->text = "Buffering... " + NumberFormat::percent1(0);
    co_await CheckFileSize(url, storeProbedSize(totalData));
    // Leaving the preview ends the wait too, so a return from here does not mean the request is
    // done. The caller has to test isDone() and isBackLoadingPreview again before it uses the
    // file.
    while (!uwr->isDone() && !isBackLoadingPreview) {
        if (totalData != 0)
            if (auto* text = DownloadVideoProgressText.get())
                text->text = "Buffering... " + NumberFormat::percent1(static_cast<double>(uwr->bytesReceived()) /
                                                                      static_cast<double>(totalData));
        co_await eng::NextFrame{};
    }
    co_await eng::EndOfFrame{};
}

// ---- downloads ---------------------------------------------------------------------------------

eng::Routine FetchServerData::FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                             std::shared_ptr<HttpRequest> www, bool isDownloadToWait,
                                             bool isDownloadVideoThumbnail, eng::Ref<eng::RawImage> image,
                                             eng::Ref<HomeVideo_Data> img_Download) {
    // Catalog steps and thumbnails both come through here. The handler is held locally as well as
    // in dh, because another download may replace dh during the wait; the checks after the wait
    // use the local one.
    auto handler = std::make_shared<ToFileDownloadHandler>(std::move(buffer), path);
    dh = handler;
    ToFileDownloadHandler::attach(handler, *www);
    eng::sendWebRequest(www);
    eng::AbortUnlessDone abortIfStopped(www);
    if (isDownloadToWait)
        co_await DownloadProgress(www, url, false);
    else
        co_await www;

    // Two things have to hold: the request did not fail, and the handler has the complete file.
    // When only the second is missing the request may have no error text, and the log then says
    // "not written".
    if (www->failed() || !handler->isComplete()) {
        spdlog::warn("download of {} failed: {}", url, www->error().empty() ? "not written" : www->error());
        handler->Cancel();
        clearIfSame(dh, handler);
        www->abort();
        co_return;
    }
    if (isDownloadVideoThumbnail) {
        if (auto* item = img_Download.get()) item->checkImg_Download = true;
        // The loader takes just the last segment of this path and looks for it in /00TestData/, so
        // the thumbnail flag only suits downloads stored in that folder, as those of fetchImg are.
        StartCoroutine(fetchImageForCategory(path, image, img_Download, false), "thumbnail loader");
    }
    clearIfSame(dh, handler);
}

eng::Routine FetchServerData::FireWebRequestForVideoDownload(DownloadBuffer buffer, std::string path, std::string url,
                                                             std::shared_ptr<HttpRequest> www) {
    auto handler = std::make_shared<ToFileDownloadHandler>(std::move(buffer), path);
    _dhVideo = handler;
    ToFileDownloadHandler::attach(handler, *www);
    // Cleared before the request is sent. A value of true left from an earlier press of the back
    // button would end the progress loop at once and drop this download.
    isBackLoadingPreview = false;
    eng::sendWebRequest(www);
    eng::AbortUnlessDone abortIfStopped(www);
    co_await DownloadVideoProgress(www, url, false);

    if (www->failed()) {
        handler->Cancel();
        if (_dhVideo) _dhVideo->Cancel();
        _dhVideo.reset();
        www->abort();
        co_return;
    }
    // Playback needs all three: the request ended, the user is still waiting, and the file is
    // complete. After a press of the back button the wait ends early, this is skipped, and the
    // abort below stops what is still running.
    if (www->isDone() && !isBackLoadingPreview && handler->isComplete()) playPreview(path);
    clearIfSame(_dhVideo, handler);
    www->abort();  // releasing the request stops it when the user left before it ended
    co_await eng::EndOfFrame{};
}

std::optional<std::string> FetchServerData::packageFolderFor(const std::string& zipPath) {
    // The package folder lies beside its zip: a path ending in /00HomeData_Video/neon.zip gives
    // one ending in /00HomeData_Video/neon.
    const fs::path zip(zipPath);
    std::string name = zip.filename().string();
    // Removes every ".zip", not just the ending, and searches from the start each time, so one
    // that forms when the text around a removed one closes up goes as well: ".zi.zipp" becomes
    // ".zip" and then an empty name.
    for (std::size_t at; (at = name.find(".zip")) != std::string::npos;) name.erase(at, 4);
    // The check has to come after the removal, which can change what a name means: "..zip." turns
    // into "..", the parent folder.
    if (!SafePath::isSafeSegment(name)) {
        spdlog::warn("refused package '{}': its folder name would be '{}'", zipPath, name);
        return std::nullopt;
    }
    return (zip.parent_path() / name).string();
}

eng::Routine FetchServerData::FireWebRequestForVideoZipDownload(DownloadBuffer buffer, std::string path,
                                                                std::string fileName, std::string url,
                                                                std::shared_ptr<HttpRequest> www,
                                                                eng::Ref<eng::Image> downloadBtnTxt) {
    // Looks the button up at each call, because it may be gone by the time a long download or
    // unpacking ends.
    auto showFace = [&](const std::shared_ptr<eng::Sprite>& face) {
        if (auto* img = downloadBtnTxt.get()) img->sprite = face;
    };
    // Both the zip's path and its folder are settled before anything is sent. If either is
    // refused, the button goes back to its download face and no request is made.
    const auto zipPath = SafePath::join(path, fileName, "package zip");
    const auto folder = zipPath ? packageFolderFor(*zipPath) : std::nullopt;
    if (!zipPath || !folder) {
        showFace(downloadBtnImg);
        platform::Toast::show(kSomethingWrong);
        co_return;
    }

    auto handler = std::make_shared<ToFileDownloadHandler>(std::move(buffer), *zipPath);
    // Handler and request are published before sending, so that cancelAllVideoData can reach them
    // at any time during the transfer.
    _zipDownloadHandler = handler;
    _zipVeltoWebRequest = www;
    ToFileDownloadHandler::attach(handler, *www);
    eng::sendWebRequest(www);
    eng::AbortUnlessDone abortIfStopped(www);
    co_await DownloadProgress(www, url, true);

    if (www->failed() || !handler->isComplete()) {
        spdlog::warn("package download of {} failed: {}", url, www->error());
        handler->Cancel();
        if (_zipDownloadHandler) _zipDownloadHandler->Cancel();
        _zipDownloadHandler.reset();
        showFace(downloadBtnImg);
        www->abort();
        co_return;
    }
    // The transfer is over, so its handler is withdrawn before unpacking begins. A cancel from
    // here on hides the popup but does not interrupt the unpacking.
    clearIfSame(_zipDownloadHandler, handler);
    co_await eng::EndOfFrame{};

    // The work runs as a background task while this routine waits, so frames go on. An exception
    // thrown while unpacking does not come out of the wait here; it is read through failed() and
    // errorText().
    auto unpacking = PackageUnpacker::unpackAsync(*zipPath, *folder);
    co_await unpacking;
    const bool unpacked = !unpacking->failed();
    if (!unpacked) spdlog::error("package {} not unpacked: {}", *zipPath, unpacking->errorText());

    co_await eng::WaitForSeconds{1};
    std::error_code ec;
    // The zip is removed whether or not it could be unpacked, so a retry starts from a new
    // download. The error code form keeps a failed removal from throwing and skipping the popup
    // reset and the button face below.
    fs::remove(*zipPath, ec);
    resetDownloadPopup();
    if (unpacked) {
        showFace(playBtnImg);
    } else {
        showFace(downloadBtnImg);
        platform::Toast::show(kSomethingWrong);
    }
}

void FetchServerData::cancelAllVideoData() {
    // Handler and request are both null until a package download has been started, so this can be
    // called at any time. The asset package that downloadAllVideoData starts alongside is not held
    // in a field and is not affected.
    if (_zipDownloadHandler) _zipDownloadHandler->Cancel();
    _zipDownloadHandler.reset();
    if (_zipVeltoWebRequest) _zipVeltoWebRequest->abort();
    resetDownloadPopup();
}

void FetchServerData::previewLoadingVideoBackBtn() {
    // Cancels the file, then raises the flag that DownloadVideoProgress polls.
    // FireWebRequestForVideoDownload wakes from that loop, skips playback and aborts the request
    // itself.
    if (_dhVideo) _dhVideo->Cancel();
    isBackLoadingPreview = true;
}

// ---- template preview and install --------------------------------------------------------------

eng::Routine FetchServerData::downloadHomeVideo(std::string url, eng::Ref<HomeVideo_Data> _homeVideoData) {
    if (auto* item = _homeVideoData.get()) item->VideoDownloadStatus = DownloadPreviewStatus::Downloading;
    const auto path = SafePath::cacheFileFor(Const::appDataStorePath + "/00HomeData_Video/", url);
    if (!path) co_return;
    co_await FireWebRequestForVideoDownload(newDownloadBuffer(), *path, url, DownloadRequest::standard(url));
}

void FetchServerData::downloadAllVideoData(std::string url, eng::Ref<eng::Image> downloadBtnTxt, std::string theme) {
    // Starts two independent routines, neither of which waits for the other. The popup and the
    // button follow the package zip alone; the asset package reports its failures only in the log.
    if (auto* popup = downLoadVideoDataPopup.get()) popup->SetActive(true);
    StartCoroutine(downloadDefaultTheme(std::move(theme)), "template asset package");
    StartCoroutine(downloadHomeVideoZipData(std::move(url), std::move(downloadBtnTxt)), "template package");
}

eng::Routine FetchServerData::downloadDefaultTheme(std::string theme) {
    const auto local = SafePath::join(Const::appDataStorePath + "/magic/", theme, "asset package");
    // A file already in the folder is used as it is and not fetched again. The download is started
    // rather than awaited, so this routine ends after about a second whether or not the asset
    // package has arrived.
    if (local && !fs::exists(*local)) StartCoroutine(WaitForReqForTheme(theme), "asset package download");
    co_await eng::WaitForSeconds{1};
}

eng::Routine FetchServerData::WaitForReqForTheme(std::string url) {
    // Despite its name, url is a bare file name. It is checked as one path segment first, then
    // serves both as the local name and as the tail of the address under
    // Const::magic_package_path.
    const auto path = SafePath::join(Const::appDataStorePath + "/magic/", url, "asset package");
    if (!path) co_return;
    const std::string address = Const::magic_package_path + url;
    auto www = DownloadRequest::standard(address);
    auto handler = std::make_shared<ToFileDownloadHandler>(newDownloadBuffer(), *path);
    ToFileDownloadHandler::attach(handler, *www);
    eng::sendWebRequest(www);
    eng::AbortUnlessDone abortIfStopped(www);
    co_await www;
    if (www->failed() || !handler->isComplete()) {
        spdlog::warn("asset package {} not downloaded: {}", address, www->error());
        handler->Cancel();
        www->abort();
        co_return;
    }
    co_await eng::EndOfFrame{};
}

eng::Routine FetchServerData::downloadHomeVideoZipData(std::string url, eng::Ref<eng::Image> downloadBtnTxt) {
    co_await FireWebRequestForVideoZipDownload(newDownloadBuffer(), Const::appDataStorePath + "/00HomeData_Video/",
                                               SafePath::lastSegment(url), url, DownloadRequest::standard(url),
                                               std::move(downloadBtnTxt));
}

void FetchServerData::playPreview(const std::string& path) {
    spdlog::info("preview video ready: {}", path);
    auto* screen = VideoPreviewScreen::instance();
    if (!screen || !screen->mediaPlayer) return;
    // The path has to be set before setupVideoPlayer() is called. Without a screen or a player the
    // file simply stays in the folder.
    screen->mediaPlayer->mediaPath = path;
    screen->setupVideoPlayer();
}

void FetchServerData::setVideoData(std::string directoryVideoData, std::string thubnail_Name, std::string velto_theme_path,
                                   std::string) {
    // File names are appended to directoryVideoData as it stands, with no separator added. Without
    // a manifest the method returns and the fields keep their earlier values.
    const std::string manifestPath = directoryVideoData + Const::video_data_allJson;
    if (!fs::exists(manifestPath)) return;
    std::string lyricsFile, musicFile;
    // Both names are read into locals before any field is touched. Broken JSON, a missing key or
    // an empty MUSIC_CONTENT list throws here, and the template chosen before stays selected as a
    // whole.
    try {
        std::ifstream in(manifestPath, std::ios::binary);
        const nlohmann::json manifest = nlohmann::json::parse(in);
        const nlohmann::json& first = manifest.at("MUSIC_CONTENT").at(0);
        // The manifest's own name is not the one used on disk: what encryptName makes of it with
        // Const::test_pass becomes the file name. The same goes for the music file.
        lyricsFile = CryptoHelper::encryptName(first.at("music_json_file").get<std::string>(), Const::test_pass);
        musicFile = CryptoHelper::encryptName(first.at("music_mp3_file").get<std::string>(), Const::test_pass);
    } catch (const std::exception& e) {
        spdlog::error("template manifest {} cannot be read: {}", manifestPath, e.what());
        return;
    }
    if (auto* home = HomeContent_Cat_Button_Handler::_instance.get())
        if (auto* search = home->searchExistingVideoNameInput.get()) search->setText("");
    lyrics_path = directoryVideoData + lyricsFile;
    velto_asset_path = velto_theme_path;
    total_no_photos = "6";
    // Unlike lyrics_path, this holds the bare file name; the folder it belongs to is kept in
    // fetchDataStringPath.
    audio_path = musicFile;
    fetchDataStringPath = directoryVideoData;
    spdlog::info("opening template {}: lyrics {}, music {}, asset package {}, thumbnail {}; the editor is not built yet",
                 directoryVideoData, lyrics_path, audio_path, velto_asset_path, thubnail_Name);
}

// ---- the catalog chain ------------------------------------------------------------------------

eng::Routine FetchServerData::chainStep(std::string url, std::string folder, bool withProgress) {
    // Reports no result. A refused name or a failed download just ends the step, and the calling
    // routine carries on with the next catalog.
    const auto path = SafePath::cacheFileFor(Const::appDataStorePath + folder, url);
    if (!path) co_return;
    // withProgress makes FireWebRequest wait through DownloadProgress, which probes the size and
    // sets the display to zero. It is called there with isDisplay false, so no running percentage
    // is shown for a catalog.
    co_await FireWebRequest(newDownloadBuffer(), *path, url, DownloadRequest::standard(url), withProgress, false, {},
                            {});
}

eng::Routine FetchServerData::downloadHomeContentJSON(std::string url) {
    // First link of the chain: home content, home categories, magic categories, magic effects,
    // fonts, lyrics themes. Each link awaits its own file and then starts the next as a separate
    // routine, so the files come one after another and a finished link does not stay suspended
    // under the later ones.
    co_await chainStep(url, "/00HomeData/", true);
    StartCoroutine(downloadHomeContentCatJSON(Const::home_cat_icon_json), "catalog chain");
}

eng::Routine FetchServerData::downloadHomeContentCatJSON(std::string url) {
    co_await chainStep(url, "/00TestData/", true);
    StartCoroutine(downloadMagicCategory(Const::magic_effect_category_json), "catalog chain");
}

eng::Routine FetchServerData::downloadMagicCategory(std::string url) {
    co_await chainStep(url, "/MagicEffects/", false);
    StartCoroutine(downloadMagicEffectJSON(Const::magic_effect_data_json), "catalog chain");
}

eng::Routine FetchServerData::downloadMagicEffectJSON(std::string url) {
    co_await chainStep(url, "/MagicEffects/", false);
    StartCoroutine(downloadfontsCategory(Const::font_effect_data_json), "catalog chain");
}

eng::Routine FetchServerData::downloadfontsCategory(std::string url) {
    co_await chainStep(url, "/fonts/", false);
    StartCoroutine(downloadBeatEffectJSON(Const::lyrics_content_data_json), "catalog chain");
}

eng::Routine FetchServerData::downloadBeatEffectJSON(std::string url) {
    co_await chainStep(url, "/BeatEffects/", false);
    spdlog::info("catalog chain done");
    // Runs once every step has ended, well or badly, so both receivers must cope with a catalog
    // file that is old or absent. Either object may be missing, and the other is still told.
    if (auto* home = HomeContent_Cat_Button_Handler::_instance.get()) home->setButtons();
    if (auto* music = AudioManager::_instance.get()) music->downLoadAudioJSON();
}

// ---- thumbnails --------------------------------------------------------------------------------

void FetchServerData::fetchImgHomeData(std::string url, eng::Ref<eng::RawImage> image,
                                       eng::Ref<HomeVideo_Data> img_Download) {
    StartCoroutine(fetchImg(std::move(url), std::move(image), std::move(img_Download)), "thumbnail fetch");
}

eng::Routine FetchServerData::fetchImg(std::string url, eng::Ref<eng::RawImage> image,
                                       eng::Ref<HomeVideo_Data> img_Download) {
    const auto cache = SafePath::cacheFileFor(Const::appDataStorePath + "/00TestData/", url);
    if (!cache) co_return;
    auto& inFlight = thumbnailsInFlight();
    // The path is copied into the condition, and the set it refers to is static. Once the wait is
    // over, the file exists if the first fetch succeeded and is loaded from disk below; if not,
    // this call downloads it itself.
    if (inFlight.count(*cache)) co_await eng::WaitUntil{[&inFlight, file = *cache] { return !inFlight.count(file); }};

    if (fs::exists(*cache)) {
        StartCoroutine(fetchImageForCategory(*cache, image, img_Download, false), "thumbnail loader");
    } else {
        inFlight.insert(*cache);
        // Takes the entry out again however the block is left: after success, after failure, or
        // when the routine is destroyed during the download. An entry left behind would keep later
        // fetches of this file waiting forever.
        struct Done {
            std::set<std::string>& set;
            std::string file;
            ~Done() { set.erase(file); }
        } done{inFlight, *cache};
        // The true asks FireWebRequest to start the thumbnail loader itself once the file is
        // complete, so nothing is loaded here.
        co_await FireWebRequest(newDownloadBuffer(), *cache, url, DownloadRequest::standard(url), false, true, image,
                                img_Download);
    }
    co_await eng::NextFrame{};
}

eng::Routine FetchServerData::fetchImageForCategory(std::string url, eng::Ref<eng::RawImage> image,
                                                    eng::Ref<HomeVideo_Data> img_Download, bool isDirectSet) {
    // Accepts an address or a cache path, since only the last segment counts: both an address
    // ending in /cat.png and the stored path of cat.png lead to cat.png in /00TestData/.
    const auto file = SafePath::cacheFileFor(Const::appDataStorePath + "/00TestData/", url);
    if (!file || !fs::exists(*file)) co_return;
    if (auto* item = img_Download.get()) item->checkImg_Download = true;
    try {
        // The file can still vanish between the check above and this read. A filesystem error then
        // leaves the image as it was; other kinds of exception are not caught here.
        auto texture = eng::TextureLoader::loadNow(*file);
        if (auto* raw = image.get()) {
            // The picture being replaced is destroyed explicitly. The comparison matters when the
            // loader returns the object already on display, which would otherwise be destroyed
            // just before it is shown again.
            if (raw->texture && raw->texture != texture) raw->texture->destroy();
            raw->texture = texture;
            raw->color = eng::Color{1, 1, 1, 1};
        }
        if (isDirectSet) setImgOnClickedBtn(texture, true);
    } catch (const fs::filesystem_error& e) {
        spdlog::debug("thumbnail {} not read: {}", *file, e.what());
    }
    co_await eng::NextFrame{};
}

void FetchServerData::setImgOnClickedBtn(std::shared_ptr<eng::Texture2D> texture, bool) {
    spdlog::debug("photo {} handed over; no photo button is waiting", texture ? texture->name() : "");
}
