#pragma once
// The main controller: runs start-up (folders, data root, connectivity test), holds the screens
// and popups of the scene, and is reached by every other component through _instance.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ToFileDownloadHandler.h"
#include "engine/Event.h"
#include "engine/Reflection.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

class HomeVideo_Data;

class FetchServerData : public eng::Component {
    GLIMMORA_COMPONENT(FetchServerData)
public:
    static inline eng::Ref<FetchServerData> _instance;
    static inline bool isInternetAvailable = false;
    // true when the editor's playback stops, false when it starts.
    static inline eng::Event<bool> SongPaused;

    // The folders under the data root that start-up creates, in this order.
    static const std::vector<std::string>& startupFolders();
    // The public output folder's name under the public pictures folder.
    static constexpr const char* outputFolderName = "/Glimmora Video Maker/";

    // Screens and popups of the scene.
    eng::Ref<eng::GameObject> splashScreen, mainScreen, videoPreviewBG, songRequestPopup, exitPopup, loadingScreen,
        downloadPopup, videoEditingScreen, videoEditing, bottomBtn, photoSelection, beatSelection, magicSelection,
        lyricsSelection, TextEditPopup, cropScreen, SaveVideoPopup, videoRendering, createdVideoPreviewScreen,
        previewVideoPopup, changeAudioObject;

    std::vector<eng::Ref<eng::GameObject>> photoSelectionSetRaw;
    bool isBackLoadingPreview = true;

    // Downloads in flight: the general download started last, the preview video, the package.
    std::shared_ptr<ToFileDownloadHandler> dh, _dhVideo, _zipDownloadHandler;
    std::shared_ptr<platform::HttpRequest> _zipVeltoWebRequest;
    // The body size the last size probe reported; 0 when none was reported.
    std::uint64_t totalData = 0;
    eng::Ref<eng::GameObject> downLoadVideoDataPopup;
    eng::Ref<eng::Text> downloadPercentageText;
    eng::Ref<eng::Image> downloadFiller;
    eng::Ref<eng::Text> DownloadVideoProgressText;
    // The "download" and "play" faces of a template item's button.
    std::shared_ptr<eng::Sprite> downloadBtnImg, playBtnImg;

    static std::string datPathFolder();
    static std::string GetAndroidExternalStoragePath();
    void OnLowMemory();
    void ExitApp();
    eng::Routine checkInternetConnection(std::function<void(bool)> action);
    void openPopup();

    // Downloads (content/FetchServerData.cpp).
    eng::Routine CheckFileSize(std::string url, std::function<void(std::optional<std::string>)> callback);
    eng::Routine DownloadProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url, bool isDisplay);
    eng::Routine DownloadVideoProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url,
                                       bool isDirectPreview);
    eng::Routine FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                std::shared_ptr<platform::HttpRequest> www, bool isDownloadToWait,
                                bool isDownloadVideoThumbnail, eng::Ref<eng::RawImage> image,
                                eng::Ref<HomeVideo_Data> img_Download);
    eng::Routine FireWebRequestForVideoDownload(DownloadBuffer buffer, std::string path, std::string url,
                                                std::shared_ptr<platform::HttpRequest> www);
    eng::Routine FireWebRequestForVideoZipDownload(DownloadBuffer buffer, std::string path, std::string fileName,
                                                   std::string url, std::shared_ptr<platform::HttpRequest> www,
                                                   eng::Ref<eng::Image> downloadBtnTxt);
    void cancelAllVideoData();
    void previewLoadingVideoBackBtn();
    // The folder a package unpacks into: its zip's path without any ".zip" in the file name.
    static std::optional<std::string> packageFolderFor(const std::string& zipPath);

    // The catalog chain, six steps one after another (content/FetchServerData.cpp).
    eng::Routine downloadHomeContentJSON(std::string url);
    eng::Routine downloadHomeContentCatJSON(std::string url);
    eng::Routine downloadMagicCategory(std::string url);
    eng::Routine downloadMagicEffectJSON(std::string url);
    eng::Routine downloadfontsCategory(std::string url);
    eng::Routine downloadBeatEffectJSON(std::string url);

    // Thumbnails (content/FetchServerData.cpp).
    void fetchImgHomeData(std::string url, eng::Ref<eng::RawImage> image, eng::Ref<HomeVideo_Data> img_Download);
    eng::Routine fetchImg(std::string url, eng::Ref<eng::RawImage> image, eng::Ref<HomeVideo_Data> img_Download);
    eng::Routine fetchImageForCategory(std::string url, eng::Ref<eng::RawImage> image,
                                       eng::Ref<HomeVideo_Data> img_Download, bool isDirectSet);
    // Template preview and install (content/FetchServerData.cpp).
    eng::Routine downloadHomeVideo(std::string url, eng::Ref<HomeVideo_Data> _homeVideoData);
    void downloadAllVideoData(std::string url, eng::Ref<eng::Image> downloadBtnTxt, std::string theme);
    eng::Routine downloadDefaultTheme(std::string theme);
    eng::Routine WaitForReqForTheme(std::string url);
    eng::Routine downloadHomeVideoZipData(std::string url, eng::Ref<eng::Image> downloadBtnTxt);
    // Plays a preview video file on the template preview screen.
    static void playPreview(const std::string& path);
    // The open template: its folder (ending in "/"), the lyrics file's full path, the music's
    // file name in the folder, the asset package's name, and the number of photo buttons.
    std::string fetchDataStringPath, lyrics_path, audio_path, velto_asset_path, total_no_photos;

    // Opens an installed template in the editor: reads its manifest (a folder without one is
    // left alone; a manifest that cannot be read is logged and opens nothing).
    void setVideoData(std::string directoryVideoData, std::string thubnail_Name, std::string velto_theme_path,
                      std::string velto_theme_path_crc);

    // Hands a picked photo's texture to the editor's selected photo button.
    void setImgOnClickedBtn(std::shared_ptr<eng::Texture2D> texture, bool isDirect);

    void Awake() override;
    void OnDestroy() override;

    static void reflect(eng::TypeBuilder<FetchServerData>& t);

private:
    void onConnectivityAnswered(bool isConnected);
    eng::Routine chainStep(std::string url, std::string folder, bool withProgress);
    void resetDownloadPopup();
    void showDownloadProgress(float fraction);
    void createFolders();
    eng::Subscription lowMemory_;
};
