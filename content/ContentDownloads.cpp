#include "content/ContentDownloads.h"

#include <charconv>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/FileDownload.h"
#include "content/NumberFormat.h"
#include "content/PackageUnpacker.h"
#include "content/SafePath.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;
using platform::HttpRequest;

namespace {

constexpr const char* kSomethingWrong = "Something Went Wrong. Please Try Again...";

// A reference that is cleared only while it still names the given handler: several downloads
// may be in flight, and each clears only its own.
void clearIfSame(std::shared_ptr<ToFileDownloadHandler>& field, const std::shared_ptr<ToFileDownloadHandler>& mine) {
    if (field == mine) field.reset();
}

}  // namespace

// The display struct holds references, so this copy still reads and writes the owner's own fields.
// Those fields must outlive this object.
ContentDownloads::ContentDownloads(DownloadDisplay display) : display_(display) {}

// ---- size probe and progress --------------------------------------------------------------

eng::Routine ContentDownloads::CheckFileSize(std::string url,
                                             std::function<void(std::optional<std::string>)> callback) {
    return FileDownload::probeSize(std::move(url), std::move(callback));
}

// The probe's callback shared by both progress displays.
std::function<void(std::optional<std::string>)> ContentDownloads::storeProbedSize(
    std::optional<std::uint64_t>* probed) {
    // The callback keeps both this and probed, so both must outlive the probe. In this file's
    // downloads probed points into the FileDownload in the awaiting routine's frame.
    return [this, probed](std::optional<std::string> length) {
        // A missing or empty length leaves both sizes as they were. The progress routines set
        // totalData to 0 beforehand, so the percentage simply does not move.
        if (!length || length->empty()) {
            platform::Toast::show(kSomethingWrong);
            return;
        }
        std::uint64_t value = 0;
        const char* end = length->data() + length->size();
        auto [ptr, ec] = std::from_chars(length->data(), end, value);
        // The whole text must be a number that fits 64 bits. "1048576" passes, but "12ab" stops at
        // the "a" and "-1" does not parse, so both give a totalData of 0 and leave probed alone.
        const bool isNumber = ec == std::errc() && ptr == end;
        totalData = isNumber ? value : 0;
        if (probed && isNumber) *probed = value;
    };
}

void ContentDownloads::showDownloadProgress(float fraction) {
    // Text and bar are looked up separately, so a missing one does not keep the other from being
    // updated.
    if (auto* text = display_.downloadPercentageText.get()) text->text = NumberFormat::percent1(fraction);
    if (auto* filler = display_.downloadFiller.get()) filler->fillAmount = fraction;
}

std::string ContentDownloads::downloadTitle(const std::string& templateName) {
    return templateName.empty() ? "Downloading template" : "Downloading " + templateName;
}

void ContentDownloads::openDownloadPopup(const std::string& templateName) {
    eng::GameObject* popup = display_.downLoadVideoDataPopup.get();
    if (!popup) return;
    // When no such child is found the popup still opens, with whatever title it had.
    if (eng::GameObject* title = popup->find("Card/Title"))
        if (auto* text = title->getComponent<eng::Text>()) text->text = downloadTitle(templateName);
    popup->setActive(true);
}

// Used both by cancelling and by the end of unpacking. Text and bar return to zero so that the
// next opening does not start with old progress.
void ContentDownloads::resetDownloadPopup() {
    if (auto* popup = display_.downLoadVideoDataPopup.get()) popup->setActive(false);
    if (auto* text = display_.downloadPercentageText.get()) text->text = "0 %";
    if (auto* filler = display_.downloadFiller.get()) filler->fillAmount = 0;
}

eng::Routine ContentDownloads::DownloadProgress(std::shared_ptr<HttpRequest> uwr, std::string url, bool isDisplay,
                                                std::optional<std::uint64_t>* probed) {
    // Cleared before the probe, so that a failed probe cannot leave an earlier file's size as the
    // divisor.
    totalData = 0;
    showDownloadProgress(0);
    co_await CheckFileSize(url, storeProbedSize(probed));
    while (!uwr->isDone()) {
        // The zero test also guards the division. With 6000 bytes expected and 1500 received, the
        // fraction is 0.25. When isDisplay is false the loop still runs, because it is what waits
        // for the request.
        if (isDisplay && totalData != 0)
            showDownloadProgress(static_cast<float>(uwr->bytesReceived()) / static_cast<float>(totalData));
        co_await eng::NextFrame{};
    }
    co_await eng::EndOfFrame{};
}

eng::Routine ContentDownloads::DownloadVideoProgress(std::shared_ptr<HttpRequest> uwr, std::string url,
                                                     std::optional<std::uint64_t>* probed) {
    totalData = 0;
    if (auto* text = display_.DownloadVideoProgressText.get()) text->text = "Buffering... " + NumberFormat::percent1(0);
    co_await CheckFileSize(url, storeProbedSize(probed));
    // Leaving the preview screen ends this loop too, so the routine can return while the request
    // is still unfinished.
    while (!uwr->isDone() && !userLeftPreview()) {
        if (totalData != 0)
            if (auto* text = display_.DownloadVideoProgressText.get())
                text->text = "Buffering... " + NumberFormat::percent1(static_cast<double>(uwr->bytesReceived()) /
                                                                      static_cast<double>(totalData));
        co_await eng::NextFrame{};
    }
    co_await eng::EndOfFrame{};
}

// ---- downloads ---------------------------------------------------------------------------------

eng::Routine ContentDownloads::FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                              std::shared_ptr<HttpRequest> www, bool isDownloadToWait,
                                              std::function<void()> onSuccess,
                                              std::function<std::string(const std::string&)> check) {
    FileDownload download(url, path, std::move(www), std::move(buffer));
    download.keepOlderOnFailure = static_cast<bool>(check);
    download.check = std::move(check);
    download.onStart = [this](const auto& handler, const auto&) { dh = handler; };
    if (isDownloadToWait)
        download.waitWith = [this, url, &download](std::shared_ptr<HttpRequest> request) {
            return DownloadProgress(std::move(request), url, false, &download.probedLength);
        };
    co_await download.run();
    clearIfSame(dh, download.handler());
    if (download.succeeded() && onSuccess) onSuccess();
}

bool ContentDownloads::userLeftPreview() const {
    // Without a predicate the user counts as gone: DownloadVideoProgress stops at its first check
    // and previewReady is not raised.
    return !display_.isPreviewLoadingShown || !display_.isPreviewLoadingShown();
}

eng::Routine ContentDownloads::FireWebRequestForVideoDownload(DownloadBuffer buffer, std::string path, std::string url,
                                                              std::shared_ptr<HttpRequest> www) {
    FileDownload download(url, path, std::move(www), std::move(buffer));
    download.onStart = [this](const auto& handler, const auto& request) {
        // One preview is shown at a time: an older preview download still in flight is dropped.
        previewLoadingVideoBackBtn();
        // These assignments must follow the call above, which empties both fields and sets
        // isBackLoadingPreview to true.
        _dhVideo = handler;
        _videoRequest = request;
        display_.isBackLoadingPreview = false;
    };
    download.waitWith = [this, url, &download](std::shared_ptr<HttpRequest> request) {
        return DownloadVideoProgress(std::move(request), url, &download.probedLength);
    };
    co_await download.run();
    // Still the tracked preview (no newer one replaced it) and its loading overlay still shown:
    // the user waits for exactly this video.
    const bool awaited = _dhVideo == download.handler() && !userLeftPreview();
    // The comparison for awaited has to come first, since clearing the field here would make it
    // fail.
    clearIfSame(_dhVideo, download.handler());
    // The same identity test for the request: if a newer preview has taken the field, its request
    // stays there to be aborted.
    if (_videoRequest == download.request()) _videoRequest.reset();
    if (!download.succeeded()) co_return;
    if (awaited) previewReady.raise(path);
    co_await eng::EndOfFrame{};
}

eng::Routine ContentDownloads::FireWebRequestForVideoZipDownload(DownloadBuffer buffer, std::string path,
                                                                 std::string fileName, std::string url,
                                                                 std::shared_ptr<HttpRequest> www,
                                                                 eng::Ref<eng::Image> downloadBtnTxt,
                                                                 PartsCheck partsCheck) {
    auto showFace = [&](const std::shared_ptr<eng::Sprite>& face) {
        if (auto* img = downloadBtnTxt.get()) img->sprite = face;
    };
    const auto zipPath = SafePath::join(path, fileName, "package zip");
    const auto folder = zipPath ? PackageUnpacker::folderFor(*zipPath) : std::nullopt;
    if (!zipPath || !folder) {
        showFace(display_.downloadBtnImg);
        platform::Toast::show(kSomethingWrong);
        co_return;
    }

    FileDownload download(url, *zipPath, std::move(www), std::move(buffer));
    download.onStart = [this](const auto& handler, const auto& request) {
        _zipDownloadHandler = handler;
        _zipVeltoWebRequest = request;
    };
    download.waitWith = [this, url, &download](std::shared_ptr<HttpRequest> request) {
        return DownloadProgress(std::move(request), url, true, &download.probedLength);
    };
    co_await download.run();
    if (!download.succeeded()) {
        // Still the tracked download: nobody cancelled it, so the user is told it failed and the
        // popup closes, ready for another try. A download the user cancelled ends quietly.
        const bool failedByItself = _zipDownloadHandler == download.handler();
        // Only one package download is tracked: whatever it names goes with this one.
        if (_zipDownloadHandler) _zipDownloadHandler->Cancel();
        _zipDownloadHandler.reset();
        showFace(display_.downloadBtnImg);
        if (failedByItself) {
            resetDownloadPopup();
            platform::Toast::show(kSomethingWrong);
        }
        co_return;
    }
    clearIfSame(_zipDownloadHandler, download.handler());
    co_await eng::EndOfFrame{};

    auto unpacking = PackageUnpacker::unpackAsync(*zipPath, *folder);
    co_await unpacking;
    bool unpacked = !unpacking->failed();
    if (!unpacked) spdlog::error("package {} not unpacked: {}", *zipPath, unpacking->errorText());
    if (unpacked && partsCheck) {
        auto why = std::make_shared<std::string>();
        co_await partsCheck(*folder, why);
        if (!why->empty()) {
            spdlog::error("package {} not installed: {}", *zipPath, *why);
            std::error_code ec;
            fs::remove_all(*folder, ec);
            unpacked = false;
        }
    }

    co_await eng::WaitForSeconds{1};
    std::error_code ec;
    fs::remove(*zipPath, ec);
    resetDownloadPopup();
    if (unpacked) {
        showFace(display_.playBtnImg);
    } else {
        showFace(display_.downloadBtnImg);
        platform::Toast::show(kSomethingWrong);
    }
}

// Closes the popup itself, since the package routine's failure branch leaves it open.
void ContentDownloads::cancelAllVideoData() {
    if (_zipDownloadHandler) _zipDownloadHandler->Cancel();
    _zipDownloadHandler.reset();
    if (_zipVeltoWebRequest) _zipVeltoWebRequest->abort();
    resetDownloadPopup();
}

// Also called when a new preview starts. With nothing in flight it just sets the flag.
void ContentDownloads::previewLoadingVideoBackBtn() {
    if (_dhVideo) _dhVideo->Cancel();
    _dhVideo.reset();
    if (_videoRequest) _videoRequest->abort();
    _videoRequest.reset();
    display_.isBackLoadingPreview = true;
}

// Touches no widget and no display field, unlike the two cancel methods above.
void ContentDownloads::cancelAll() {
    for (auto* handler : {&dh, &_dhVideo, &_zipDownloadHandler})
        if (*handler) (*handler)->Cancel();
    _zipDownloadHandler.reset();
}
