#include "app/FetchServerData.h"

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "content/ConnectivityTest.h"
#include "content/Const.h"
#include "engine/Assets.h"
#include "engine/ui/UiFieldCodecs.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/StoredSettings.h"
#include "music/AudioManager.h"
#include "platform/HostFolders.h"
#include "platform/NativeDialog.h"
#include "platform/Permissions.h"

namespace fs = std::filesystem;

const std::vector<std::string>& FetchServerData::startupFolders() {
    static const std::vector<std::string> folders{
        "/00TestData/",   "/00HomeData/",          "/00HomeData_Video/",     "/00HomeData_Audio/",
        "/VideoThumbnail/", "/MagicEffects/",      "/MagicEffects_Thumbnail", "/BeatEffects_Thumbnail",
        "/beats/",        "/fonts/",               "/magic/",                "/BeatEffects/"};
    return folders;
}

void FetchServerData::reflect(eng::TypeBuilder<FetchServerData>& t) {
    t.field("splashScreen", &FetchServerData::splashScreen)
        .field("mainScreen", &FetchServerData::mainScreen)
        .field("videoPreviewBG", &FetchServerData::videoPreviewBG)
        .field("songRequestPopup", &FetchServerData::songRequestPopup)
        .field("exitPopup", &FetchServerData::exitPopup)
        .field("loadingScreen", &FetchServerData::loadingScreen)
        .field("downloadPopup", &FetchServerData::downloadPopup)
        .field("videoEditingScreen", &FetchServerData::videoEditingScreen)
        .field("videoEditing", &FetchServerData::videoEditing)
        .field("bottomBtn", &FetchServerData::bottomBtn)
        .field("photoSelection", &FetchServerData::photoSelection)
        .field("beatSelection", &FetchServerData::beatSelection)
        .field("magicSelection", &FetchServerData::magicSelection)
        .field("lyricsSelection", &FetchServerData::lyricsSelection)
        .field("TextEditPopup", &FetchServerData::TextEditPopup)
        .field("cropScreen", &FetchServerData::cropScreen)
        .field("SaveVideoPopup", &FetchServerData::SaveVideoPopup)
        .field("videoRendering", &FetchServerData::videoRendering)
        .field("createdVideoPreviewScreen", &FetchServerData::createdVideoPreviewScreen)
        .field("previewVideoPopup", &FetchServerData::previewVideoPopup)
        .field("changeAudioObject", &FetchServerData::changeAudioObject)
        .field("photoSelectionSetRaw", &FetchServerData::photoSelectionSetRaw)
        .field("isBackLoadingPreview", &FetchServerData::isBackLoadingPreview)
        .field("downLoadVideoDataPopup", &FetchServerData::downLoadVideoDataPopup)
        .field("downloadPercentageText", &FetchServerData::downloadPercentageText)
        .field("downloadFiller", &FetchServerData::downloadFiller)
        .field("DownloadVideoProgressText", &FetchServerData::DownloadVideoProgressText)
        .field("downloadBtnImg", &FetchServerData::downloadBtnImg)
        .field("playBtnImg", &FetchServerData::playBtnImg)
        .method("ExitApp", &FetchServerData::ExitApp)
        .method("openPopup", &FetchServerData::openPopup)
        .method("cancelAllVideoData", &FetchServerData::cancelAllVideoData)
        .method("previewLoadingVideoBackBtn", &FetchServerData::previewLoadingVideoBackBtn);
}

std::string FetchServerData::datPathFolder() {
    fs::path root;
    try {
        root = platform::HostFolders::privateDir("cacheFile");
    } catch (const std::exception& e) {
        spdlog::warn("private data folder unavailable ({}); using the persistent-data folder", e.what());
        root = fs::absolute(platform::HostFolders::persistentDataPath());
        std::error_code ec;
        fs::create_directories(root, ec);
    }
    std::string path = root.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    Const::appDataStorePath = path;
    return path;
}

std::string FetchServerData::GetAndroidExternalStoragePath() {
    try {
        return platform::HostFolders::picturesDir().string();
    } catch (const std::exception& e) {
        spdlog::warn("public pictures folder unavailable ({}); using the persistent-data folder", e.what());
        return platform::HostFolders::persistentDataPath().string();
    }
}

void FetchServerData::Awake() {
    eng::StoredSettings::SetString("EnterName", "Name");
    lowMemory_ = eng::Engine::lowMemory().subscribe([this] { OnLowMemory(); });
    eng::Screen::setSleepTimeout(eng::Screen::NeverSleep);
    if (!_instance) _instance = eng::Ref<FetchServerData>(this);

    platform::Permissions::request(platform::Permission::ExternalStorageWrite);
    platform::Permissions::request(platform::Permission::ExternalStorageRead);

    if (Const::appDataStorePath.empty()) datPathFolder();
    createFolders();

    StartCoroutine(checkInternetConnection([this](bool online) { onConnectivityAnswered(online); }),
                   "connectivity test");
}

void FetchServerData::createFolders() {
    std::error_code ec;
    const fs::path output = GetAndroidExternalStoragePath() + outputFolderName;
    if (!fs::exists(output, ec)) {
        if (!fs::create_directories(output, ec) && ec)
            spdlog::warn("public output folder {} not created: {}", output.string(), ec.message());
        else
            spdlog::info("created {}", output.string());
    }
    for (const auto& folder : startupFolders()) {
        const fs::path dir = Const::appDataStorePath + folder;
        if (fs::exists(dir, ec)) continue;
        if (!fs::create_directories(dir, ec) && ec)
            spdlog::warn("folder {} not created: {}", dir.string(), ec.message());
        else
            spdlog::info("created {}", dir.string());
    }
}

eng::Routine FetchServerData::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run([action = std::move(action)](bool online) {
        isInternetAvailable = online;
        action(online);
    });
}

void FetchServerData::onConnectivityAnswered(bool isConnected) {
    if (isConnected) {
        spdlog::info("online: catalog synchronisation from {}", Const::home_content_data_json);
        StartCoroutine(downloadHomeContentJSON(Const::home_content_data_json), "catalog chain");
        return;
    }
    spdlog::info("offline: building the lists from the cached catalogs");
    if (auto* home = HomeContent_Cat_Button_Handler::_instance.get()) home->setButtons();
    if (auto* music = AudioManager::_instance.get()) music->downLoadAudioJSON();
}

void FetchServerData::openPopup() {
    platform::NativeDialog::show(
        "No Internet Connection",
        "No Internet connection. Make sure Wi-Fi or cellular data is turned on then try again", {"Retry"},
        [](int) {
            if (auto* engine = eng::Engine::current()) engine->loadScene(engine->sceneName());
        });
}

void FetchServerData::OnLowMemory() {
    eng::Assets::unloadUnused();
    eng::Assets::collectGarbage();
}

void FetchServerData::ExitApp() {
    spdlog::info("exit");
    if (auto* engine = eng::Engine::current()) engine->quit(0);
}

void FetchServerData::OnDestroy() {
    lowMemory_.reset();
    for (auto* handler : {&dh, &_dhVideo, &_zipDownloadHandler})
        if (*handler) (*handler)->Cancel();
    _zipDownloadHandler.reset();
}
