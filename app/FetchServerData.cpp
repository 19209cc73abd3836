/*
 * The main controller, which ties the content parts to the screens. On awake the first controller
 * registers its parts as the shared instances, events and hooks are connected, folders are
 * prepared and a connectivity test starts; its answer leads to the catalog download or to lists
 * built from the cache. Afterwards the parts report through events, and the handlers here open the
 * preview, the editor or the created-video screen. Subscriptions capture the controller, so they
 * are kept in members and dropped in onDestroy.
 */
#include "app/FetchServerData.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/Home_cat_button.h"
#include "catalog/HomeVideo_Data.h"
#include "chrome/SongRequest.h"
#include "content/Const.h"
#include "content/DataFolders.h"
#include "creations/MediaPlayerControler.h"
#include "creations/VideoCreation.h"
#include "creations/VideoPreviewScreen.h"
#include "editor/LyricsThemeManager.h"
#include "crop/SR_RenderCamera.h"
#include "engine/Assets.h"
#include "engine/ui/UiFieldCodecs.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/StoredSettings.h"
#include "music/AudioManager.h"
#include "platform/AtomicFile.h"
#include "platform/HostFolders.h"
#include "platform/Permissions.h"

namespace fs = std::filesystem;

// Both createFolders and removeAbandonedTemporaries walk this list, so a folder added to it is
// created and tidied at start.
const std::vector<std::string>& FetchServerData::startupFolders() { return DataFolders::startupFolders(); }

// The strings are the lookup names of the members and are independent of the C++ names. A member
// can be renamed while its string stays; a changed string, even one spelled oddly such as
// "refrenceImg", no longer matches data that uses the old name.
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
        // The editor.
        .field("veltoassetBundleParent", &FetchServerData::veltoassetBundleParent)
        .field("mainAnimator", &FetchServerData::mainAnimator)
        .field("video_audioSource", &FetchServerData::video_audioSource)
        .field("overlayBg", &FetchServerData::overlayBg)
        .field("playBtn", &FetchServerData::playBtn)
        .field("photoSelectionButtonPrefab", &FetchServerData::photoSelectionButtonPrefab)
        .field("photoSelectionButtonParent", &FetchServerData::photoSelectionButtonParent)
        .field("inputName", &FetchServerData::inputName)
        .field("selectImgsList", &FetchServerData::selectImgsList)
        .field("currentTransitionName", &FetchServerData::currentTransitionName)
        .method("playMusicPlayer", &FetchServerData::playMusicPlayer)
        .method("stopAllVideoActivity", &FetchServerData::stopAllVideoActivity)
        .method("BUTTON_PlayPause", &FetchServerData::BUTTON_PlayPause)
        .method("EditText", &FetchServerData::EditText)
        .method("addName", &FetchServerData::addName)
        .method("backBtnClickToEditScreen", &FetchServerData::backBtnClickToEditScreen)
        // Photos and the crop screen.
        .field("imageToZoom", &FetchServerData::imageToZoom)
        .field("refrenceImg", &FetchServerData::refrenceImg)
        .method("backBtnClickToCropActivity", &FetchServerData::backBtnClickToCropActivity)
        .method("ExitApp", &FetchServerData::ExitApp)
        .method("backToMainActivity", &FetchServerData::backToMainActivity)
        .method("openPopup", &FetchServerData::openPopup)
        .method("cancelAllVideoData", &FetchServerData::cancelAllVideoData)
        .method("previewLoadingVideoBackBtn", &FetchServerData::previewLoadingVideoBackBtn)
        .method("usePreviewedTemplate", &FetchServerData::usePreviewedTemplate);
    // Recording.
    t.field("outerVideoBlack", &FetchServerData::outerVideoBlack)
        .field("VideoArea", &FetchServerData::VideoArea)
        .field("videoRenderAreaParent", &FetchServerData::videoRenderAreaParent)
        .field("outerBgOriginalParent", &FetchServerData::outerBgOriginalParent)
        .field("videoAreaOriginalParent", &FetchServerData::videoAreaOriginalParent)
        .field("renderCamObjct", &FetchServerData::renderCamObjct)
        .field("uiCam", &FetchServerData::uiCam)
        .field("infoArea", &FetchServerData::infoArea)
        .field("createdVideoContener", &FetchServerData::createdVideoContener)
        .method("onSaveVideoBtnClicl", &FetchServerData::onSaveVideoBtnClicl)
        .method("onRenderVideo", &FetchServerData::onRenderVideo)
        .method("stopVideo", &FetchServerData::stopVideo)
        .method("onStartRecordAfterSetup", &FetchServerData::onStartRecordAfterSetup);
}

namespace {
// Makes the folder if needed; the reason it cannot serve as the data root, or empty when it can.
std::string unusableFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Whether the folder is there decides, not the error code by itself; the code only supplies
    // the reason, with a fixed text for when it is empty.
    if (!fs::is_directory(dir)) return ec ? ec.message() : "not a folder";
    // Creating a file in a folder takes both write and search permission, so both are asked for.
    // errno is read at once, before another call can change it.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}
}  // namespace

// Chooses the data root: the private folder if it can be written, else the persistent-data folder
// with a warning. The choice is stored in Const::appDataStorePath as well as returned, and awake
// skips this call when that is already filled.
std::string FetchServerData::datPathFolder() {
    fs::path root;
    std::string privateProblem;
    // The private folder can fail in two ways, by an exception or by being unusable. Both end as
    // text in privateProblem, and a non-empty text is what selects the fallback.
    try {
        root = platform::HostFolders::privateDir("cacheFile");
        if (const std::string why = unusableFolder(root); !why.empty())
            privateProblem = "private folder " + root.string() + " cannot be written: " + why;
    } catch (const std::exception& e) {
        privateProblem = e.what();
    }
    if (!privateProblem.empty()) {
        // Made absolute so that the stored root still holds if the working directory changes.
        const fs::path fallback = fs::absolute(platform::HostFolders::persistentDataPath());
        // With no working fallback the app has nowhere to keep anything: that ends the start,
        // rather than a run that downloads into folders that do not exist.
        if (const std::string why = unusableFolder(fallback); !why.empty())
            throw std::runtime_error("no data folder: " + privateProblem + "; the persistent-data folder " +
                                     fallback.string() + " cannot be used either: " + why);
        spdlog::warn("{}; using the persistent-data folder {}", privateProblem, fallback.string());
        root = fallback;
    }
    // Normalised and without a trailing slash: "/data/app/" becomes "/data/app". The size test
    // keeps the root folder "/" from becoming empty.
    std::string path = root.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    Const::appDataStorePath = path;
    return path;
}

// Asked afresh on each call, so a missing pictures folder logs its warning each time. Callers
// append outputFolderName directly, so the separator must already be part of one of the two
// strings.
std::string FetchServerData::GetAndroidExternalStoragePath() {
    try {
        return platform::HostFolders::picturesDir().string();
    } catch (const std::exception& e) {
        spdlog::warn("public pictures folder unavailable ({}); using the persistent-data folder", e.what());
        return platform::HostFolders::persistentDataPath().string();
    }
}

void FetchServerData::awake() {
    // Written at each awake, so a name stored under this key by an earlier run is replaced.
    eng::StoredSettings::setString("EnterName", "Name");
    // The callback captures this; holding the subscription in a member lets onDestroy end it.
    lowMemory_ = eng::Engine::lowMemory().subscribe([this] { OnLowMemory(); });
    eng::Screen::setSleepTimeout(eng::Screen::NeverSleep);
    // Only the first controller registers its parts. This must come before wireParts, which
    // compares _instance with this to decide who answers the music library's events.
    if (!_instance) {
        _instance = eng::Ref<FetchServerData>(this);
        thumbnails.registerInstance();
        installer.registerInstance();
        tracks.registerInstance();
        recording.registerInstance();
        editor.registerInstance();
        photos.registerInstance();
        looks.registerInstance();
        themes.registerInstance();
    }
    // Connected before the connectivity test starts, so the listeners are in place when the
    // catalog chain reports.
    wireParts();

    platform::Permissions::request(platform::Permission::ExternalStorageWrite);
    platform::Permissions::request(platform::Permission::ExternalStorageRead);

    // Must precede the two calls below: the clean-up reads the root directly. If no folder is
    // usable this throws, and the rest of awake does not run.
    if (Const::appDataStorePath.empty()) datPathFolder();
    createFolders();
    removeAbandonedTemporaries();

    startRoutine(checkInternetConnection([this](bool online) { onConnectivityAnswered(online); }), "connectivity test");
}

// A folder that cannot be created is logged and passed over, so one failure does not keep the
// others from being made.
void FetchServerData::createFolders() {
    std::error_code ec;
    const fs::path output = GetAndroidExternalStoragePath() + outputFolderName;
    if (!fs::exists(output, ec)) {
        // create_directories also returns false, without an error, when the folder already exists.
        // Only false together with an error is a failure.
        if (!fs::create_directories(output, ec) && ec)
            spdlog::warn("public output folder {} not created: {}", output.string(), ec.message());
        else
            spdlog::info("created {}", output.string());
    }
    for (const auto& folder : startupFolders()) {
        const fs::path dir = DataFolders::path(folder.c_str());
        if (fs::exists(dir, ec)) continue;
        if (!fs::create_directories(dir, ec) && ec)
            spdlog::warn("folder {} not created: {}", dir.string(), ec.message());
        else
            spdlog::info("created {}", dir.string());
    }
}

// A run that was killed while it downloaded, unpacked or recorded left its temporary file or
// folder beside the target; no later run would ever finish or remove it. Those whose process is
// gone go now; another instance that is still running keeps its own.
void FetchServerData::removeAbandonedTemporaries() {
    // The data root and the output folder are not in startupFolders, so they are added by hand.
    std::vector<std::string> folders{Const::appDataStorePath, GetAndroidExternalStoragePath() + outputFolderName};
    for (const auto& folder : startupFolders()) folders.push_back(DataFolders::path(folder.c_str()));
    for (const auto& folder : folders)
        for (const auto& removed : platform::removeAbandonedTemporaries(folder, programName))
            spdlog::info("removed {}, left by a run that ended before it was finished", removed.string());
}

// The shared flag is set before the action runs, so code reached from the action already sees the
// new answer. The action is moved into the inner callback because the test may answer after this
// call has returned.
eng::Routine FetchServerData::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run([action = std::move(action)](bool online) {
        isInternetAvailable = online;
        action(online);
    });
}

// The parts tell the screens above their folders through events; the controller passes them on.
void FetchServerData::wireParts() {
    // Dropping the old subscriptions first makes a second call replace them; otherwise one event
    // would run its handler twice.
    partLinks_.clear();
    partLinks_.push_back(chain.catalogsReady.subscribe([this] { buildListsFromCache(); }));
    partLinks_.push_back(downloads.previewReady.subscribe([](const std::string& path) { playPreview(path); }));
    // Two events hand a texture to setImgOnClickedBtn, and the flag tells them apart: true here
    // for the editor's placeholder, false from the crop screen for a photo.
    partLinks_.push_back(thumbnails.directSet.subscribe(
        [this](std::shared_ptr<eng::Texture2D> texture) { setImgOnClickedBtn(std::move(texture), true); }));
    partLinks_.push_back(
        installer.previewOpened.subscribe([this](const std::string& name) { showPreviewScreen(name); }));
    partLinks_.push_back(installer.templateOpened.subscribe(
        [this](std::string folder, std::string thumbnail, std::string theme, std::string crc) {
            // A template opens with its own music: no library track is in use.
            if (auto* music = AudioManager::_instance.get()) music->setTrackInUse({});
            setVideoData(std::move(folder), std::move(thumbnail), std::move(theme), std::move(crc));
        }));
    partLinks_.push_back(::SongRequest::requested.subscribe([this](const std::string& url) { SongRequest(url); }));
    partLinks_.push_back(SR_RenderCamera::cropConfirmed.subscribe([this] { onDoneCropActivity(); }));
    partLinks_.push_back(SR_RenderCamera::cropReady.subscribe(
        [this](std::shared_ptr<eng::Texture2D> texture) { setImgOnClickedBtn(std::move(texture), false); }));
    // The library's events are the app's one library's: the registered controller answers them.
    if (_instance.get() == this) {
        partLinks_.push_back(AudioManager::trackChosen.subscribe(
            [this](std::string lyrics, std::string audio, std::shared_ptr<eng::AudioClip> window, float windowStart) {
                musicSwitch.setNewAudioLyrics(std::move(lyrics), std::move(audio), std::move(window), windowStart);
            }));
        // The library's preview and the editor's music never play at once: whichever starts
        // stops the other.
        partLinks_.push_back(SongPaused.subscribe([](bool paused) {
            if (auto* music = AudioManager::_instance.get(); music && !paused) music->stopPreview();
        }));
        // The other direction: a starting preview stops the editor, but only when its music is
        // really playing, so an idle editor is left alone.
        partLinks_.push_back(AudioManager::previewStarted.subscribe([this] {
            if (auto* source = video_audioSource.get(); source && source->isPlaying()) editor.stopAllVideoActivity();
        }));
        lendEditorToVideoPlayers();
    }
    // A theme category's first tap fills its list in the registered theme picker.
    if (_instance.get() == this)
        partLinks_.push_back(Home_cat_button::themeCategoryTapped.subscribe([](Home_cat_button* cat) {
            if (auto* themes = LyricsThemeManager::_instance.get()) themes->resetThemeDetails(cat);
        }));
    // Back on the crop screen releases its picture, and goes home when no template is placed.
    back.backOutOfCrop = [this] { backBtnClickToCropActivity(); };
    // Recording: where videos go, the finished video to the creations screen, the music's end
    // outside a recording to the editor's pause.
    recording.outputFolder = [] { return GetAndroidExternalStoragePath() + outputFolderName; };
    // The editor's part of the recording. The template and its music are released when the
    // editor closes after the hand-over.
    recording.hooks.stopPlayback = [this] { stopAllVideoActivity(); };
    // Preparing only stops playback; starting and restarting both go through playMusicPlayer. A
    // change to either editor call therefore affects recording too.
    recording.hooks.prepareTemplate = [this] { stopAllVideoActivity(); };
    recording.hooks.playFromStart = [this] { playMusicPlayer(); };
    recording.hooks.restartTemplateClip = [this] { playMusicPlayer(); };
    recording.hooks.closeEditor = [this] { backBtnClickToEditScreen(); };
    // The first photo of the first group, or null when there is no group, no photo, or its image
    // object is gone. The shared pointer keeps the texture alive even if the image is later given
    // another one.
    recording.hooks.firstPhoto = [this]() -> std::shared_ptr<eng::Texture2D> {
        if (selectImgsList.empty() || selectImgsList[0].selectedImgs.empty()) return nullptr;
        const eng::RawImage* image = selectImgsList[0].selectedImgs[0].get();
        return image ? image->texture : nullptr;
    };
    partLinks_.push_back(recording.videoStored.subscribe([this](const std::string& path) {
        spdlog::info("video stored: {}", path);
        if (eng::GameObject* screen = createdVideoPreviewScreen.get()) screen->setActive(true);
        // A creations list already filled shows the new video first without a rescan.
        if (VideoCreation* creations = VideoCreation::instance()) creations->AddFile(path);
    }));
    // The pause is announced before playback stops. The preview handler above ignores it, since it
    // acts only on false.
    partLinks_.push_back(recording.musicStopped.subscribe([this] {
        SongPaused.raise(true);
        stopAllVideoActivity();
    }));
}

// A video played inside the editor drives the editor's playback through these hooks. They hold
// the controller by reference, so a controller that is gone leaves them doing nothing.
void FetchServerData::lendEditorToVideoPlayers() {
    // Copied into the hooks below, which can outlive this controller because they are stored in a
    // static member of the player class.
    eng::Ref<FetchServerData> self(this);
    // Wraps an action into a hook that looks the controller up at call time and passes on whatever
    // arguments it gets. BUTTON_PlayPause(true) reaches the controller while it exists, and simply
    // returns once it is gone.
    auto with = [self](auto action) {
        return [self, action](auto... args) {
            if (FetchServerData* o = self.get()) action(*o, args...);
        };
    };
    MediaPlayerControler::Editor& hooks = MediaPlayerControler::editor;
    hooks.playMusicPlayer = with([](FetchServerData& o) { o.playMusicPlayer(); });
    hooks.stopAllVideoActivity = with([](FetchServerData& o) { o.stopAllVideoActivity(); });
    hooks.stopVideo = with([](FetchServerData& o) { o.stopVideo(); });
    hooks.BUTTON_PlayPause = with([](FetchServerData& o, bool isCheck) { o.BUTTON_PlayPause(isCheck); });
    // Static state, so this hook needs no controller and keeps answering without one.
    hooks.isStartRecord = [] { return isStartRecord; };
    // Hooks that return a value cannot use the wrapper above, which returns nothing; they give an
    // empty reference or an empty string when the controller is gone.
    hooks.videoAnimator = [self] {
        FetchServerData* o = self.get();
        return o ? o->videoAnimator : eng::Ref<eng::Animator>();
    };
    hooks.m_ClipName = [self] {
        FetchServerData* o = self.get();
        return o ? o->m_ClipName : std::string();
    };
}

// Online, the lists are not built here: that happens when the chain raises catalogsReady, which
// wireParts connects to buildListsFromCache. Offline no chain runs, so the same method is called
// directly.
void FetchServerData::onConnectivityAnswered(bool isConnected) {
    if (isConnected) {
        spdlog::info("online: catalog synchronisation from {}", Const::home_content_data_json);
        startRoutine(downloadHomeContentJSON(Const::home_content_data_json), "catalog chain");
        return;
    }
    spdlog::info("offline: building the lists from the cached catalogs");
    buildListsFromCache();
}

// Both the online and the offline path end here. The two lists are independent: if one screen's
// instance is missing, the other is still filled.
void FetchServerData::buildListsFromCache() {
    if (auto* home = HomeContent_Cat_Button_Handler::_instance.get()) home->setButtons();
    if (auto* music = AudioManager::_instance.get()) music->downLoadAudioJSON();
}

void FetchServerData::OnLowMemory() {
    eng::Assets::unloadUnused();
    eng::Assets::collectGarbage();
}

void FetchServerData::ExitApp() {
    spdlog::info("exit");
    // Only asks the engine to quit, with status 0; the frame loop ends when it next tests
    // quitRequested. Without a current engine nothing happens beyond the log line.
    if (auto* engine = eng::Engine::current()) engine->quit(0);
}

// The subscriptions go first because their handlers capture this: an event raised during the
// remaining steps must not reach a controller being taken down. Downloads still running are then
// cancelled.
void FetchServerData::onDestroy() {
    lowMemory_.reset();
    partLinks_.clear();
    photos.unregisterInstance();
    downloads.cancelAll();
}

// ---- forwarders that turn a template item into what the content parts take ------------------

namespace {
// A template item is told that its thumbnail file is at hand.
ThumbnailCache::AtHand markThumbnailAtHand(eng::Ref<HomeVideo_Data> item) {
    // No item gives an empty callback. Otherwise the reference is tested again inside the
    // callback, because the item may be destroyed while its thumbnail is still loading.
    if (!item) return {};
    return [item = std::move(item)] {
        if (auto* it = item.get()) it->checkImg_Download = true;
    };
}
}  // namespace

eng::Routine FetchServerData::FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                             std::shared_ptr<platform::HttpRequest> www, bool isDownloadToWait,
                                             bool isDownloadVideoThumbnail, eng::Ref<eng::RawImage> image,
                                             eng::Ref<HomeVideo_Data> img_Download) {
    // Only thumbnail downloads get a completion step; others pass an empty function. path is
    // copied here because the call below moves it, so these two statements cannot change places.
    auto onSuccess = isDownloadVideoThumbnail
                         ? thumbnails.handOver(path, std::move(image), markThumbnailAtHand(std::move(img_Download)))
                         : std::function<void()>();
    return downloads.FireWebRequest(std::move(buffer), std::move(path), std::move(url), std::move(www),
                                    isDownloadToWait, std::move(onSuccess));
}

void FetchServerData::fetchImgHomeData(std::string url, eng::Ref<eng::RawImage> image,
                                       eng::Ref<HomeVideo_Data> img_Download) {
    // img_Download may be empty: the helper then yields an empty callback and no item is marked.
    thumbnails.fetchImgHomeData(std::move(url), std::move(image), markThumbnailAtHand(std::move(img_Download)));
}

eng::Routine FetchServerData::fetchImg(std::string url, eng::Ref<eng::RawImage> image,
                                       eng::Ref<HomeVideo_Data> img_Download) {
    return thumbnails.fetchImg(std::move(url), std::move(image), markThumbnailAtHand(std::move(img_Download)));
}

eng::Routine FetchServerData::fetchImageForCategory(std::string url, eng::Ref<eng::RawImage> image,
                                                    eng::Ref<HomeVideo_Data> img_Download, bool isDirectSet) {
    return thumbnails.fetchImageForCategory(std::move(url), std::move(image),
                                            markThumbnailAtHand(std::move(img_Download)), isDirectSet);
}

// ---- the preview screen and the open template --------------------------------------------------

void FetchServerData::showPreviewScreen(const std::string& templateName) {
    // A preview that an earlier opening still downloads is not what this one waits for.
    downloads.previewLoadingVideoBackBtn();
    if (auto* screen = videoPreviewBG.get()) screen->setActive(true);
    // Clears progress text left by an earlier preview, so it does not show before this one
    // reports.
    if (auto* text = DownloadVideoProgressText.get()) text->text.clear();
    if (auto* screen = VideoPreviewScreen::instance()) {
        screen->setTitle(templateName);
        const HomeVideo_Data* item = HomeVideo_Data::previewed();
        // The previewed item counts only if its name matches the opened template; otherwise the
        // installed state of a different item would be shown. No item, another name or an item not
        // installed all give false.
        screen->showTemplateAction(item && item->video_name == templateName && item->isInstalled());
        screen->showLoadingScreen();
    }
}

void FetchServerData::usePreviewedTemplate() {
    // The same as the item's own button: install the template, or open it when installed.
    if (auto* item = HomeVideo_Data::previewed()) item->downloadVideoAllData();
}

// Tests the overlay in the hierarchy, so an overlay that is itself active under a hidden preview
// screen does not count as shown. A missing screen or overlay gives false.
bool FetchServerData::isPreviewLoadingShown() {
    auto* screen = VideoPreviewScreen::instance();
    auto* overlay = screen ? screen->loadingScreen.get() : nullptr;
    return overlay && overlay->activeInHierarchy();
}

// Called when a preview's file is ready, possibly after the screen has gone; without a screen or
// player the file is only logged.
void FetchServerData::playPreview(const std::string& path) {
    spdlog::info("preview video ready: {}", path);
    auto* screen = VideoPreviewScreen::instance();
    if (!screen || !screen->mediaPlayer) return;
    // The path goes in before the set-up call, so that the player is prepared for this video and
    // not the previous one.
    screen->mediaPlayer->mediaPath = path;
    screen->setupVideoPlayer();
}

// A direct texture becomes the editor's placeholder and skips photo placement; anything else is a
// crop result and goes to the photos part, which takes over the pointer.
void FetchServerData::setImgOnClickedBtn(std::shared_ptr<eng::Texture2D> CurrentTexture, bool isSetDirect) {
    if (isSetDirect) {
        editor.setPlaceholder(CurrentTexture);
        return;
    }
    photos.placeCroppedPhoto(std::move(CurrentTexture));
}

// Leaves the crop screen first, then decides where the user lands: with a template object the
// screens stay as they are, without one the main screen is shown and the editor hidden.
void FetchServerData::backBtnClickToCropActivity() {
    photos.leaveCropScreen();
    // Without a template object there is no editor to go back to.
    if (currentAssetBundleObject) return;
    if (auto* screen = mainScreen.get()) screen->setActive(true);
    if (auto* screen = videoEditingScreen.get()) screen->setActive(false);
}

// ---- the song request ---------------------------------------------------------------------------

void FetchServerData::SongRequest(std::string requestURL) {
    // Reached through the requested event connected in wireParts. Running it as a routine lets
    // frames go on while the request waits for its answer.
    startRoutine(request(std::move(requestURL)), "song request");
}

// The leading :: is required: inside this class, plain SongRequest names the member function above
// and hides the global type.
eng::Routine FetchServerData::request(std::string requestURL) { return ::SongRequest::request(std::move(requestURL)); }
