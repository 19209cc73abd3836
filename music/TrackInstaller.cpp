/*
 * Carries a package from its address to an installed folder. downloadAudioData starts the chain
 * that ends in FireWebRequestForAudioZipDownload, which enters a Transfer in transfers_, runs the
 * download with DownloadAudioProgress as its waiting routine, unpacks and checks the zip, deletes
 * it, then drops the entry and raises finished. The entry is the shared state: it blocks a second
 * download of the same file name, and cancel reaches the running request through it.
 */
#include "music/TrackInstaller.h"

#include <charconv>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/ContentDownloads.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"
#include "content/FileDownload.h"
#include "content/PackageUnpacker.h"
#include "content/SafePath.h"
#include "music/MusicPackage.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kSomethingWrong = "Something Went Wrong. Please Try Again...";
}  // namespace

TrackInstaller::TrackInstaller(eng::Component& host, ContentDownloads& downloads)
    : host_(host), downloads_(downloads) {}

void TrackInstaller::registerInstance() {
    registered_ = this;
    // registered_ is a plain pointer, and instance() tests this reference instead, so the
    // installer has to live as long as its host.
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

std::optional<std::string> TrackInstaller::packageFolder(const std::string& zipName) {
    const auto zip = DataFolders::file(DataFolders::kHomeDataAudio, zipName, "music package");
    return zip ? PackageUnpacker::folderFor(*zip) : std::nullopt;
}

// The entry is erased when the download ends, so look it up again rather than keep the pointer.
const TrackInstaller::Transfer* TrackInstaller::transfer(const std::string& zipName) const {
    const auto it = transfers_.find(zipName);
    return it == transfers_.end() ? nullptr : it->second.get();
}

void TrackInstaller::downloadAudioData(std::string url) {
    // The key is the last part of the address, so two addresses that both end in "a.zip" count as
    // one package.
    if (transfers_.contains(SafePath::lastSegment(url))) return;
    host_.startRoutine(downloadAudioZipData(std::move(url)), "music package download");
}

eng::Routine TrackInstaller::downloadAudioZipData(std::string url) {
    const std::string path = DataFolders::path(DataFolders::kHomeDataAudio);
    const std::string fileName = SafePath::lastSegment(url);
    co_await FireWebRequestForAudioZipDownload(newDownloadBuffer(), path, fileName, url,
                                               DownloadRequest::standard(url));
}

eng::Routine TrackInstaller::DownloadAudioProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url,
                                                   std::shared_ptr<Transfer> transfer,
                                                   std::optional<std::uint64_t>* probed) {
    downloads_.totalData = 0;
    transfer->fraction = 0;
    // This download's own expected size: totalData is shared by every display of the app.
    std::uint64_t expected = 0;
    // The callback writes to locals by reference; they live in this routine's frame, which is
    // suspended here meanwhile.
    co_await downloads_.CheckFileSize(url, [&](std::optional<std::string> length) {
        if (!length || length->empty()) {
            platform::Toast::show(kSomethingWrong);
            return;
        }
        std::uint64_t value = 0;
        const char* end = length->data() + length->size();
        const auto [ptr, ec] = std::from_chars(length->data(), end, value);
        // A length that is not wholly a number, such as "12ab", is ignored: expected stays 0, the
        // fraction stays 0 and the download goes on.
        if (ec != std::errc() || ptr != end) return;
        expected = value;
        downloads_.totalData = value;
        *probed = value;
    });
    // With 4,000,000 bytes expected and 1,000,000 received the fraction is 0.25; the cast to
    // double avoids a whole-number division.
    while (!uwr->isDone()) {
        if (expected != 0)
            transfer->fraction = static_cast<float>(static_cast<double>(uwr->bytesReceived()) / expected);
        co_await eng::NextFrame{};
    }
    co_await eng::EndOfFrame{};
}

eng::Routine TrackInstaller::FireWebRequestForAudioZipDownload(DownloadBuffer buffer, std::string path,
                                                               std::string fileName, std::string url,
                                                               std::shared_ptr<platform::HttpRequest> www) {
    const auto zipPath = SafePath::join(path, fileName, "music package zip");
    const auto folder = zipPath ? PackageUnpacker::folderFor(*zipPath) : std::nullopt;
    // The in-flight test is repeated because this routine can be entered without
    // downloadAudioData. A duplicate leaves quietly, a bad name shows the message, and neither
    // raises finished.
    if (!zipPath || !folder || transfers_.contains(fileName)) {
        if (!zipPath || !folder) platform::Toast::show(kSomethingWrong);
        co_return;
    }
    auto transfer = std::make_shared<Transfer>();
    transfers_[fileName] = transfer;
    // Every path below must call this once. The entry goes before the event is raised, so a
    // listener that asks for the transfer finds none and may start the package again.
    const auto end = [&](bool installed) {
        transfers_.erase(fileName);
        finished.raise(fileName, installed);
    };

    FileDownload download(url, *zipPath, std::move(www), std::move(buffer));
    download.onStart = [this, transfer](const auto& handler, const auto& request) {
        transfer->handler = handler;
        transfer->request = request;
        downloads_._zipDownloadHandler = handler;
        downloads_._zipVeltoWebRequest = request;
    };
    download.waitWith = [this, url, transfer, &download](std::shared_ptr<platform::HttpRequest> request) {
        return DownloadAudioProgress(std::move(request), url, transfer, &download.probedLength);
    };
    co_await download.run();
    // Another package may have put its own handler and request in these shared fields meanwhile,
    // so they are cleared only if they are still this download's.
    if (downloads_._zipDownloadHandler == download.handler()) downloads_._zipDownloadHandler.reset();
    if (downloads_._zipVeltoWebRequest == download.request()) downloads_._zipVeltoWebRequest.reset();
    if (!download.succeeded()) {
        // FileDownload has removed the partial file. A cancel is the user's own doing.
        if (!transfer->cancelled) platform::Toast::show(kSomethingWrong);
        end(false);
        co_return;
    }
    co_await eng::EndOfFrame{};

    // The capture builds the keys here, before the work is handed over, so the check uses a copy
    // and does not read the settings. An exception from the check makes the unpacking fail.
    auto unpacking = PackageUnpacker::unpackAsync(
        *zipPath, *folder, [keys = MusicPackage::Keys::fromSettings()](const fs::path& unpacked) {
            MusicPackage::check(unpacked.string(), keys);
        });
    co_await unpacking;
    const bool unpacked = !unpacking->failed();
    if (!unpacked) spdlog::error("music package {} not installed: {}", *zipPath, unpacking->errorText());
    // The transfer stays listed through this wait, so the same package cannot start again before
    // its zip is removed.
    co_await eng::WaitForSeconds{1};
    std::error_code ec;
    fs::remove(*zipPath, ec);
    if (!unpacked) platform::Toast::show(kSomethingWrong);
    end(unpacked);
}

void TrackInstaller::cancel(const std::string& zipName) {
    const auto it = transfers_.find(zipName);
    if (it == transfers_.end()) return;
    Transfer& t = *it->second;
    if (!t.handler) return;  // not started yet: nothing to stop
    // Set before the request is stopped, so that the download routine finds the flag when it
    // resumes and shows no message. That routine, not this method, erases the entry.
    t.cancelled = true;
    t.handler->Cancel();
    if (t.request) t.request->abort();
}
