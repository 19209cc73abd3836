/*
 * Runs the template downloads as routines on the host component, so they do not depend on the
 * catalog item that asked. A preview goes through ContentDownloads into the cache folder. An
 * install opens the popup and then starts two independent routines, one for the template's zip and
 * one for its asset package, neither of which waits for the other.
 */
#include "catalog/TemplateInstaller.h"

#include <filesystem>

#include "catalog/HomeVideo_Data.h"
#include "content/Const.h"
#include "content/ContentDownloads.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"
#include "content/FileDownload.h"
#include "content/SafePath.h"

namespace fs = std::filesystem;

TemplateInstaller::TemplateInstaller(eng::Component& host, ContentDownloads& downloads)
    : host_(host), downloads_(downloads) {}

// The latest call wins. instance() tests only the host's reference, so the installer must live at
// least as long as its host.
void TemplateInstaller::registerInstance() {
    registered_ = this;
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

void TemplateInstaller::startPreviewDownload(std::string url, eng::Ref<HomeVideo_Data> item) {
    host_.startRoutine(downloadHomeVideo(std::move(url), std::move(item)), "preview download");
}

void TemplateInstaller::playPreview(const std::string& path) { downloads_.previewReady.raise(path); }

// The strings are taken by value because the routine keeps using them after its caller has
// returned. The item is held by reference handle and checked, as it may be gone by the time this
// runs.
eng::Routine TemplateInstaller::downloadHomeVideo(std::string url, eng::Ref<HomeVideo_Data> _homeVideoData) {
    if (auto* item = _homeVideoData.get()) item->VideoDownloadStatus = DownloadPreviewStatus::Downloading;
    const auto path = DataFolders::cacheFileFor(DataFolders::kHomeDataVideo, url);
    if (!path) co_return;
    co_await downloads_.FireWebRequestForVideoDownload(newDownloadBuffer(), *path, url, DownloadRequest::standard(url));
}

void TemplateInstaller::downloadAllVideoData(std::string url, eng::Ref<eng::Image> downloadBtnTxt, std::string theme,
                                             const std::string& templateName) {
    downloads_.openDownloadPopup(templateName);
    host_.startRoutine(downloadDefaultTheme(std::move(theme)), "template asset package");
    host_.startRoutine(downloadHomeVideoZipData(std::move(url), std::move(downloadBtnTxt)), "template package");
}

eng::Routine TemplateInstaller::downloadDefaultTheme(std::string theme) {
    const auto local = DataFolders::file(DataFolders::kMagic, theme, "asset package");
    // A package already on disk is not fetched again. The download runs as its own routine, so the
    // one-second wait below does not depend on its end.
    if (local && !fs::exists(*local)) host_.startRoutine(WaitForReqForTheme(theme), "asset package download");
    co_await eng::WaitForSeconds{1};
}

// url is the package's name, used both as the local file name and as the ending of the download
// address.
eng::Routine TemplateInstaller::WaitForReqForTheme(std::string url) {
    const auto path = DataFolders::file(DataFolders::kMagic, url, "asset package");
    if (!path) co_return;
    // No progress and nobody told: a failed asset package shows when the template is opened.
    FileDownload download(Const::magic_package_path + url, *path);
    co_await download.run();
    if (download.succeeded()) co_await eng::EndOfFrame{};
}

eng::Routine TemplateInstaller::downloadHomeVideoZipData(std::string url, eng::Ref<eng::Image> downloadBtnTxt) {
    // The last segment of the address becomes the name of the zip file.
    co_await downloads_.FireWebRequestForVideoZipDownload(
        newDownloadBuffer(), DataFolders::path(DataFolders::kHomeDataVideo), SafePath::lastSegment(url), url,
        DownloadRequest::standard(url), std::move(downloadBtnTxt));
}
