#pragma once
// The main controller: runs start-up (folders, data root, connectivity test), holds the screens
// and popups of the scene, and is reached by every other component through _instance. It is
// composed of parts that live in the folders of their subsystems: the downloads, the catalog
// chain and the thumbnail cache (content/), and the install flow (catalog/). Its routines of
// those subsystems forward to the parts, and it wires the parts' events to the screens above them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BackNavigation.h"
#include "catalog/TemplateInstaller.h"
#include "content/CatalogChain.h"
#include "content/ConnectivityTest.h"
#include "content/ContentDownloads.h"
#include "content/ThumbnailCache.h"
#include "content/ToFileDownloadHandler.h"
#include "editor/EditorState.h"
#include "editor/PhotoLooks.h"
#include "editor/VideoEditor.h"
#include "editor/PhotoSlots.h"
#include "editor/ThemeSwitch.h"
#include "engine/Event.h"
#include "engine/Reflection.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "editor/MusicSwitch.h"
#include "music/TrackInstaller.h"
#include "recording/RecordingFlow.h"
#include "themes/EditorEvents.h"

class HomeVideo_Data;

// The editor's scene references and the open template's state are the fields of EditorState,
// which the controller's editor parts share.
class FetchServerData : public eng::Component, public EditorState {
    GLIMMORA_COMPONENT(FetchServerData)
public:
    static inline eng::Ref<FetchServerData> _instance;
    // The answer of the last connectivity test; kept with the test so that lower folders read it.
    static inline bool& isInternetAvailable = ConnectivityTest::isInternetAvailable;
    // true when the editor's playback stops, false when it starts; kept with the editor's state
    // so that the components of templates follow it.
    static inline eng::Event<bool>& SongPaused = EditorEvents::SongPaused;
    // true while a recording runs.
    static inline bool& isStartRecord = EditorEvents::isStartRecord;

    // The folders under the data root that start-up creates, in this order.
    static const std::vector<std::string>& startupFolders();
    // The public output folder's name under the public pictures folder.
    static constexpr const char* outputFolderName = "/Glimmora Video Maker/";
    // The beginning of the name of every program of ours that writes into the app's folders (the
    // app, its tests): a temporary file whose maker runs such a program is still in use.
    static constexpr const char* programName = "glimmora";

    // Screens and popups of the scene.
    eng::Ref<eng::GameObject> splashScreen, mainScreen, videoPreviewBG, songRequestPopup, exitPopup, loadingScreen,
        downloadPopup, videoEditingScreen, videoEditing, bottomBtn, photoSelection, beatSelection, magicSelection,
        lyricsSelection, TextEditPopup, cropScreen, SaveVideoPopup, videoRendering, createdVideoPreviewScreen,
        previewVideoPopup, changeAudioObject;

    bool isBackLoadingPreview = true;

    eng::Ref<eng::GameObject> downLoadVideoDataPopup;
    eng::Ref<eng::Text> downloadPercentageText;
    eng::Ref<eng::Image> downloadFiller;
    eng::Ref<eng::Text> DownloadVideoProgressText;
    // The "download" and "play" faces of a template item's button.
    std::shared_ptr<eng::Sprite> downloadBtnImg, playBtnImg;

    // The parts. The downloads show themselves on the scene references above; they hold the
    // handlers of the downloads in flight (dh, _dhVideo, _zipDownloadHandler, totalData, ...).
    ContentDownloads downloads{DownloadDisplay{downLoadVideoDataPopup, downloadPercentageText, downloadFiller,
                                               DownloadVideoProgressText, downloadBtnImg, playBtnImg,
                                               isBackLoadingPreview, isPreviewLoadingShown}};
    CatalogChain chain{*this, downloads};
    ThumbnailCache thumbnails{*this, downloads};
    TemplateInstaller installer{*this, downloads};
    VideoEditor editor{*this, *this,
                       EditorScreens{mainScreen, loadingScreen, videoEditingScreen, bottomBtn, photoSelection,
                                     beatSelection, magicSelection, lyricsSelection, TextEditPopup},
                       thumbnails, SongPaused};
    // The music packages' downloads and installs, and switching the open template to a track.
    TrackInstaller tracks{*this, downloads};
    MusicSwitch musicSwitch{*this, *this, editor, changeAudioObject, bottomBtn};
    BackNavigation back{*this};
    // The photo layer's filter and transition.
    PhotoLooks looks{*this, *this, editor};
    ThemeSwitch themes{*this, *this, editor};

    // Chooses the data root: the private folder, else the persistent-data folder. Throws
    // std::runtime_error when neither can be made and written.
    static std::string datPathFolder();
    static std::string GetAndroidExternalStoragePath();
    void OnLowMemory();
    void ExitApp();
    eng::Routine checkInternetConnection(std::function<void(bool)> action);
    void openPopup() { ConnectivityTest::openNoConnectionDialog(); }

    // Downloads.
    eng::Routine CheckFileSize(std::string url, std::function<void(std::optional<std::string>)> callback) {
        return downloads.CheckFileSize(std::move(url), std::move(callback));
    }
    eng::Routine DownloadProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url, bool isDisplay) {
        return downloads.DownloadProgress(std::move(uwr), std::move(url), isDisplay);
    }
    // isDirectPreview has no effect.
    eng::Routine DownloadVideoProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url, bool) {
        return downloads.DownloadVideoProgress(std::move(uwr), std::move(url));
    }
    // With isDownloadVideoThumbnail the finished file goes to the thumbnail loader for image.
    eng::Routine FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                std::shared_ptr<platform::HttpRequest> www, bool isDownloadToWait,
                                bool isDownloadVideoThumbnail, eng::Ref<eng::RawImage> image,
                                eng::Ref<HomeVideo_Data> img_Download);
    eng::Routine FireWebRequestForVideoDownload(DownloadBuffer buffer, std::string path, std::string url,
                                                std::shared_ptr<platform::HttpRequest> www) {
        return downloads.FireWebRequestForVideoDownload(std::move(buffer), std::move(path), std::move(url),
                                                        std::move(www));
    }
    eng::Routine FireWebRequestForVideoZipDownload(DownloadBuffer buffer, std::string path, std::string fileName,
                                                   std::string url, std::shared_ptr<platform::HttpRequest> www,
                                                   eng::Ref<eng::Image> downloadBtnTxt) {
        return downloads.FireWebRequestForVideoZipDownload(std::move(buffer), std::move(path), std::move(fileName),
                                                           std::move(url), std::move(www), std::move(downloadBtnTxt));
    }
    void cancelAllVideoData() { downloads.cancelAllVideoData(); }
    void previewLoadingVideoBackBtn() { downloads.previewLoadingVideoBackBtn(); }
    // The preview screen's template button: installs or opens the previewed template.
    void usePreviewedTemplate();

    // The catalog chain, six steps one after another.
    eng::Routine downloadHomeContentJSON(std::string url) { return chain.downloadHomeContentJSON(std::move(url)); }
    eng::Routine downloadHomeContentCatJSON(std::string url) {
        return chain.downloadHomeContentCatJSON(std::move(url));
    }
    eng::Routine downloadMagicCategory(std::string url) { return chain.downloadMagicCategory(std::move(url)); }
    eng::Routine downloadMagicEffectJSON(std::string url) { return chain.downloadMagicEffectJSON(std::move(url)); }
    eng::Routine downloadfontsCategory(std::string url) { return chain.downloadfontsCategory(std::move(url)); }
    eng::Routine downloadBeatEffectJSON(std::string url) { return chain.downloadBeatEffectJSON(std::move(url)); }

    // Thumbnails.
    void fetchImgHomeData(std::string url, eng::Ref<eng::RawImage> image, eng::Ref<HomeVideo_Data> img_Download);
    eng::Routine fetchImg(std::string url, eng::Ref<eng::RawImage> image, eng::Ref<HomeVideo_Data> img_Download);
    eng::Routine fetchImageForCategory(std::string url, eng::Ref<eng::RawImage> image,
                                       eng::Ref<HomeVideo_Data> img_Download, bool isDirectSet);

    // Template preview and install.
    eng::Routine downloadHomeVideo(std::string url, eng::Ref<HomeVideo_Data> _homeVideoData) {
        return installer.downloadHomeVideo(std::move(url), std::move(_homeVideoData));
    }
    void downloadAllVideoData(std::string url, eng::Ref<eng::Image> downloadBtnTxt, std::string theme) {
        installer.downloadAllVideoData(std::move(url), std::move(downloadBtnTxt), std::move(theme));
    }
    eng::Routine downloadDefaultTheme(std::string theme) { return installer.downloadDefaultTheme(std::move(theme)); }
    eng::Routine WaitForReqForTheme(std::string url) { return installer.WaitForReqForTheme(std::move(url)); }
    eng::Routine downloadHomeVideoZipData(std::string url, eng::Ref<eng::Image> downloadBtnTxt) {
        return installer.downloadHomeVideoZipData(std::move(url), std::move(downloadBtnTxt));
    }
    // Plays a preview video file on the template preview screen.
    static void playPreview(const std::string& path);
    // Whether the template preview screen's loading overlay is on screen.
    static bool isPreviewLoadingShown();

    // The editor: opening a template, playback, the name text, closing.
    void setVideoData(std::string directoryVideoData, std::string thubnail_Name, std::string velto_theme_path,
                      std::string velto_theme_path_crc) {
        editor.setVideoData(std::move(directoryVideoData), std::move(thubnail_Name), std::move(velto_theme_path),
                            std::move(velto_theme_path_crc));
    }
    void onDoneCropActivity() { editor.onDoneCropActivity(); }
    void playMusicPlayer() { editor.playMusicPlayer(); }
    void stopAllVideoActivity() { editor.stopAllVideoActivity(); }
    void BUTTON_PlayPause(bool isCheck) { editor.BUTTON_PlayPause(isCheck); }
    float GetCurrentAnimationTime() { return editor.GetCurrentAnimationTime(); }
    static std::shared_ptr<const eng::AnimationClip> getAnimatorClipInfo(const eng::Animator* n_Animator) {
        return VideoEditor::getAnimatorClipInfo(n_Animator);
    }
    void EditText() { editor.EditText(); }
    void addName() { editor.addName(); }
    void backBtnClickToEditScreen() { editor.backBtnClickToEditScreen(); }
    void setNewFiler(eng::GameObject* g) { looks.setNewFiler(g); }
    void setImages(bool isReverse, const std::string& trnasitionAnimationName,
                   const std::shared_ptr<eng::Texture2D>& maskTexture) {
        looks.setImages(isReverse, trnasitionAnimationName, maskTexture);
    }

    // Music of the library: a track's package download, and switching the open editor's music
    // and lyrics to a track's.
    void downloadAudioData(std::string url) { tracks.downloadAudioData(std::move(url)); }
    void setNewAudioLyrics(std::string new_lyrics_path, std::string new_audio_path) {
        musicSwitch.setNewAudioLyrics(std::move(new_lyrics_path), std::move(new_audio_path));
    }

    // Theme switches: a lyrics theme into its holder, a magic theme in the template object's place.
    void setNewLyricsTheme(eng::GameObject* newEffect, eng::GameObject* newParent, bool isDestroy, bool isLyrics) {
        themes.setNewLyricsTheme(newEffect, newParent, isDestroy, isLyrics);
    }

    // A photo for the photo slots: with isSetDirect the placeholder on the first six slots, else
    // a cropped photo for the selected photo button.
    void setImgOnClickedBtn(std::shared_ptr<eng::Texture2D> CurrentTexture, bool isSetDirect);

    // The song request form's address, sent on this object so that it outlives the popup.
    void SongRequest(std::string requestURL);
    eng::Routine request(std::string requestURL);
    // The photos of the open template and the crop screen (editor/PhotoSlots, crop/).
    eng::Ref<eng::RawImage> imageToZoom;  // the picture on the crop screen
    eng::Ref<eng::Image> refrenceImg;     // the crop frame
    // Opening the gallery stops playback; cancelling the very first pick asks the leave-editor
    // question of the back key.
    PhotoSlots photos{*this,
                      {photoSelectionSetRaw, seletecPhotoImage, selectImgsList, currentPhotoSelectIndex,
                       currentButtonTexture, cropScreen, loadingScreen, imageToZoom, refrenceImg},
                      {[this] { stopAllVideoActivity(); }, [this] { backToMainActivity(); }}};
    void PickImage(int buttonIndex) { photos.PickImage(buttonIndex); }
    void setTransform(float ImgHight, float ImgWidth) { photos.setTransform(ImgHight, ImgWidth); }
    void resetImageEffectAnimation(int output) { photos.resetImageEffectAnimation(output); }
    void resetGalleryImageButtons() { photos.resetGalleryImageButtons(); }
    // Backs out of the crop screen: its picture goes; without a template object, home again.
    void backBtnClickToCropActivity();
    // The back key and the leave-editor question.
    void backToMainActivity() { back.backToMainActivity(); }
    void update() override { back.update(); }
    // Recording (recording/): the render view's objects, and the flow that records the open
    // template and hands the video over.
    eng::Ref<eng::GameObject> outerVideoBlack, VideoArea, videoRenderAreaParent, outerBgOriginalParent,
        videoAreaOriginalParent, renderCamObjct, uiCam, infoArea, createdVideoContener;
    RecordingFlow recording{*this, RecordingView{SaveVideoPopup, outerVideoBlack, VideoArea, videoRenderAreaParent,
                                                 outerBgOriginalParent, videoAreaOriginalParent, videoRendering,
                                                 videoEditing, renderCamObjct, uiCam, infoArea, loadingScreen}};
    void onSaveVideoBtnClicl() { recording.onSaveVideoBtnClicl(); }
    void onRenderVideo() { recording.onRenderVideo(); }
    void stopVideo() { recording.stopVideo(); }
    void onStartRecordAfterSetup() { recording.onStartRecordAfterSetup(); }
    void setPreviewContainer(std::string videoPath) { recording.setPreviewContainer(std::move(videoPath)); }

    void awake() override;
    void onDestroy() override;

    static void reflect(eng::TypeBuilder<FetchServerData>& t);

private:
    void onConnectivityAnswered(bool isConnected);
    // The home catalog and the music library build their lists from the cached catalogs.
    void buildListsFromCache();
    void showPreviewScreen(const std::string& templateName);
    void wireParts();
    // Fills the hooks through which videos played in the editor reach its playback.
    void lendEditorToVideoPlayers();
    void createFolders();
    void removeAbandonedTemporaries();
    eng::Subscription lowMemory_;
    // The parts' events passed on to the screens (wireParts).
    std::vector<eng::Subscription> partLinks_;
};
