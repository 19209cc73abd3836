/*
 * Runs the template downloads and install checks as routines on a host component, so the work does
 * not depend on the list item that asked for it. An install starts two routines side by side, one
 * for the template package and one for its asset package; they meet through a shared done flag,
 * which the package's parts check waits for before it judges the asset package. The checks report
 * through a shared string that stays empty while all is well. A template being opened is checked
 * by a lighter path, which reads the asset package's archive without loading it and removes the
 * template folder when a part fails.
 */
#include "catalog/TemplateInstaller.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "catalog/HomeVideo_Data.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/ContentDownloads.h"
#include "content/DataFolders.h"
#include "content/DownloadRequest.h"
#include "content/FileDownload.h"
#include "content/SafePath.h"
#include "engine/BackgroundTask.h"
#include "engine/JsonReader.h"
#include "engine/media/AudioClipRequest.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/PackageCache.h"
#include "engine/packages/PackageManifest.h"
#include "platform/ZipReader.h"

namespace fs = std::filesystem;

TemplateInstaller::TemplateInstaller(eng::Component& host, ContentDownloads& downloads)
    : host_(host), downloads_(downloads) {}

// The last registration wins. The raw pointer is never cleared; the reference to the host, kept
// beside it, lets instance() return null once the host is gone.
void TemplateInstaller::registerInstance() {
    registered_ = this;
    registeredHost_ = eng::Ref<eng::Component>(&host_);
}

void TemplateInstaller::startPreviewDownload(std::string url, eng::Ref<HomeVideo_Data> item) {
    host_.startRoutine(downloadHomeVideo(std::move(url), std::move(item)), "preview download");
}

void TemplateInstaller::playPreview(const std::string& path) { downloads_.previewReady.raise(path); }

eng::Routine TemplateInstaller::downloadHomeVideo(std::string url, eng::Ref<HomeVideo_Data> _homeVideoData) {
    // The item may be gone by the time this runs, so it is looked up through its reference; the
    // download itself goes on without it.
    if (auto* item = _homeVideoData.get()) item->VideoDownloadStatus = DownloadPreviewStatus::Downloading;
    const auto path = DataFolders::cacheFileFor(DataFolders::kHomeDataVideo, url);
    if (!path) co_return;
    co_await downloads_.FireWebRequestForVideoDownload(newDownloadBuffer(), *path, url, DownloadRequest::standard(url));
}

void TemplateInstaller::downloadAllVideoData(std::string url, eng::Ref<eng::Image> downloadBtnTxt, std::string theme,
                                             const std::string& templateName) {
    downloads_.openDownloadPopup(templateName);
    // Shared because the fetch routine and the parts check both use it, and either may finish
    // last.
    auto fetch = std::make_shared<AssetFetch>();
    host_.startRoutine(fetchAssetPackage(theme, fetch), "template asset package");
    // The template folder counts once its own parts load and the asset package beside it does.
    ContentDownloads::PartsCheck whole = [fetch, theme](std::string folder,
                                                        std::shared_ptr<std::string> why) -> eng::Routine {
        // The routine reads fetch and theme from the lambda object rather than from copies of its
        // own, so the receiver must keep that object alive until the routine ends. A bad folder
        // ends the check here, without waiting for the asset package.
        co_await checkTemplateFolder(folder, why);
        if (!why->empty()) co_return;
        // Checking before the fetch has ended could find the file missing or incomplete and fail a
        // good install.
        co_await eng::WaitUntil{[fetch] { return fetch->done; }};
        co_await checkAssetPackage(theme, why);
    };
    host_.startRoutine(
        downloads_.FireWebRequestForVideoZipDownload(
            newDownloadBuffer(), DataFolders::path(DataFolders::kHomeDataVideo), SafePath::lastSegment(url), url,
            DownloadRequest::standard(url), std::move(downloadBtnTxt), std::move(whole)),
        "template package");
}

void TemplateInstaller::startInstallCheck(std::string folder, std::string theme, std::function<void()> onRemoved) {
    host_.startRoutine(checkInstall(std::move(folder), std::move(theme), std::move(onRemoved)),
                       "installed template check");
}

eng::Routine TemplateInstaller::checkInstall(std::string folder, std::string theme, std::function<void()> onRemoved) {
    auto why = std::make_shared<std::string>();
    // Passing false skips decoding: the music file only has to exist. A folder that fails also
    // skips the asset package test below, so a package that other templates may share is left
    // alone.
    co_await checkTemplateFolder(folder, why, false);
    const auto asset = DataFolders::file(DataFolders::kMagic, theme, "asset package");
    if (why->empty() && asset) {
        // Read on a worker, not loaded: the editor is loading this very package meanwhile, and a
        // package is loaded once at a time. Its archive must read whole and name the object.
        auto reading = eng::BackgroundTask<bool>::run([file = *asset, theme] {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            const auto files = platform::ZipReader::readAll(bytes, file, {});
            const auto manifest = files.find(eng::PackageManifest::kFileName);
            // What is thrown in the worker surfaces after the wait as reading->failed(), with its
            // text in errorText().
            if (manifest == files.end()) throw std::runtime_error("no " + std::string(eng::PackageManifest::kFileName));
            if (!eng::PackageManifest::parse(manifest->second, file).objects.count(theme))
                throw std::runtime_error("no object named " + theme);
            return true;
        });
        co_await reading;
        if (reading->failed()) {
            *why = "its asset package does not read: " + reading->errorText();
            std::error_code ec;
            fs::remove(*asset, ec);
        }
    }
    if (why->empty()) co_return;
    spdlog::warn("installed template {} is no longer whole ({}): offered for download again", folder, *why);
    std::error_code ec;
    // The folder goes before the callback runs, because its existence is what marks a template as
    // installed.
    fs::remove_all(folder, ec);
    if (onRemoved) onRemoved();
}

eng::Routine TemplateInstaller::fetchAssetPackage(std::string theme, std::shared_ptr<AssetFetch> fetch) {
    // A copy already here is kept only when it loads (another template may share it).
    auto why = std::make_shared<std::string>();
    // The check also deletes a copy that does not load, so a missing and a broken package both
    // lead to the download below.
    co_await checkAssetPackage(theme, why);
    if (!why->empty()) co_await WaitForReqForTheme(theme);
    // Set even when the download failed or never started, since the parts check would otherwise
    // wait forever; that check then finds the package missing.
    fetch->done = true;
}

eng::Routine TemplateInstaller::downloadDefaultTheme(std::string theme) {
    const auto local = DataFolders::file(DataFolders::kMagic, theme, "asset package");
    // Only the file's presence is tested here. The download is started but not awaited: this
    // routine ends after one second, whether or not the file has arrived.
    if (local && !fs::exists(*local)) host_.startRoutine(WaitForReqForTheme(theme), "asset package download");
    co_await eng::WaitForSeconds{1};
}

eng::Routine TemplateInstaller::WaitForReqForTheme(std::string url) {
    const auto path = DataFolders::file(DataFolders::kMagic, url, "asset package");
    // Despite its name, url is the bare package name: it is appended to the server path and also
    // names the local file.
    if (!path) co_return;
    // No progress of its own: the install that waits for it judges what arrived.
    FileDownload download(Const::magic_package_path + url, *path);
    co_await download.run();
    if (download.succeeded()) co_await eng::EndOfFrame{};
}

// The string must be empty on entry, because success is read from it at the end: an old reason
// left in it would get a good package deleted.
eng::Routine TemplateInstaller::checkAssetPackage(std::string theme, std::shared_ptr<std::string> why) {
    const auto path = DataFolders::file(DataFolders::kMagic, theme, "asset package");
    if (!path) {
        *why = "the asset package name '" + theme + "' is not a plain file name";
        co_return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) {
        *why = "its asset package " + theme + " is missing";
        co_return;
    }
    auto request = eng::PackageCache::load(*path);
    co_await request;
    if (!request->error().empty())
        *why = "its asset package " + theme + " does not load: " + request->error();
    else if (!request->package() || !request->package()->contains(theme))
        *why = "its asset package holds no object named " + theme;
    // Nothing is taken from it here: it is let go, so that opening the template can load it.
    if (auto package = request->package()) package->unload(false);
    if (why->empty()) co_return;
    spdlog::warn("asset package {} removed: {}", *path, *why);
    fs::remove(*path, ec);
}

eng::Routine TemplateInstaller::checkTemplateFolder(std::string folder, std::shared_ptr<std::string> why,
                                                    bool decodeMusic) {
    const fs::path manifestPath = fs::path(folder) / Const::video_data_allJson;
    std::string musicFile;
    try {
        std::ifstream in(manifestPath, std::ios::binary);
        if (!in) throw std::runtime_error("no manifest " + Const::video_data_allJson);
        const nlohmann::json manifest = eng::parseJsonLimited(in);
        // Only the first entry is used. An empty list, a missing key or a value that is not a
        // string throws, and the catch turns that into the reason. The first name's result is
        // dropped; the call just requires that field to be present.
        const nlohmann::json& first = manifest.at("MUSIC_CONTENT").at(0);
        (void)CryptoHelper::encryptName(first.at("music_json_file").get<std::string>(), Const::test_pass);
        musicFile = CryptoHelper::encryptName(first.at("music_mp3_file").get<std::string>(), Const::test_pass);
    } catch (const std::exception& e) {
        *why = "its manifest cannot be read: " + std::string(e.what());
        co_return;
    }
    // Tested after the conversion, since the converted name is the one joined to the folder; a
    // name with folders in it could lead elsewhere.
    if (!SafePath::isSafeSegment(musicFile)) {
        *why = "its manifest names music '" + musicFile + "' outside its folder";
        co_return;
    }
    const fs::path musicPath = fs::path(folder) / musicFile;
    std::error_code ec;
    if (!fs::is_regular_file(musicPath, ec)) {
        *why = "its music " + musicFile + " is missing";
        co_return;
    }
    if (!decodeMusic) co_return;
    auto music = eng::AudioClipRequest::load("file://" + musicPath.string());
    co_await music;
    if (!music->error().empty()) *why = "its music " + musicFile + " does not decode: " + music->error();
}

// Downloads the package alone: no popup is opened, no asset package is fetched and no parts check
// is passed.
eng::Routine TemplateInstaller::downloadHomeVideoZipData(std::string url, eng::Ref<eng::Image> downloadBtnTxt) {
    co_await downloads_.FireWebRequestForVideoZipDownload(
        newDownloadBuffer(), DataFolders::path(DataFolders::kHomeDataVideo), SafePath::lastSegment(url), url,
        DownloadRequest::standard(url), std::move(downloadBtnTxt));
}
