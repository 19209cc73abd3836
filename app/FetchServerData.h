#pragma once
// The main controller: runs start-up (folders, data root, connectivity test), holds the screens
// and popups of the scene, and is reached by every other component through _instance.

#include <functional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Reflection.h"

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

    static std::string datPathFolder();
    static std::string GetAndroidExternalStoragePath();
    void OnLowMemory();
    void ExitApp();
    eng::Routine checkInternetConnection(std::function<void(bool)> action);
    void openPopup();

    void Awake() override;
    void OnDestroy() override;

    static void reflect(eng::TypeBuilder<FetchServerData>& t);

private:
    void onConnectivityAnswered(bool isConnected);
    void createFolders();
    eng::Event<>::Token lowMemoryToken_ = 0;
};
