#pragma once
// A music track item, one row of a track list: the title, and one of three faces: "download"
// (the package is not on the device), "downloading" (progress; a tap cancels) and "use" (the
// package is installed; one found damaged when previewed or used is removed and offers its
// download again). The preview toggle plays the track's MP3 in the music library, one
// preview at a time; "use" hands the track's lyrics and MP3 to the open editor (or, when the
// trimmer cut a window of this track's preview, that window). The faces
// follow the track, not the row view: the downloading face shows the installer's transfer of
// this item's package, whichever row started it. A bracketed tag of the title ("[New] Party")
// shows as the row's badge beside the rest of the title; `inUseMark` shows on the row of the
// track the open editor plays.

#include <functional>
#include <memory>
#include <string>

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/media/AudioClip.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "music/AudioManager.h"

class Audio_Data : public eng::Component {
    GLIMMORA_COMPONENT(Audio_Data)
public:
    std::string audio_name, audio_zipPath;
    eng::Ref<eng::Text> audio_name_txt, downloadingPercentage;
    eng::Ref<eng::GameObject> downloadBtn, downloadingBtn, useBtn;
    eng::Ref<eng::GameObject> tagBadge, inUseMark;
    eng::Ref<eng::Text> tagBadgeText;
    eng::Ref<eng::Image> downloadingFiller;
    eng::Ref<eng::Toggle> toggleBtn;
    eng::Ref<eng::ToggleGroup> toggleGroup1;

    void setData(std::string video_name_str, std::string video_dataZip_path);
    // Downloads the package when it is missing, plays the preview when it is there.
    void downloadVideoAllData();
    void useBtnClick();
    // Stops this track's package download.
    void cancelDownload();
    eng::Routine GetAudioClip(std::string audioDirectoryPath);

    // The connectivity test; leaves ConnectivityTest::isInternetAvailable as it is.
    eng::Routine checkInternetConnection(std::function<void(bool)> action);

    void awake() override;
    void update() override;
    void onEnable() override;
    void onDisable() override;
    static void reflect(eng::TypeBuilder<Audio_Data>& t);

private:
    // Shows the face the package's state calls for.
    void showState();
    void showFace(eng::GameObject* face);
    void showTitle();
    void onPreviewToggle(bool on);
    // An installed package that no longer loads is not installed: the user hears of it, its
    // folder goes and the item of that package offers its download again.
    void forgetDamaged(const std::string& zip, const std::string& why);
    eng::Routine useTrack(std::string lyricsPath, std::string audioPath, std::optional<AudioManager::Cut> cut);
    bool showsDownloading_ = false;
    bool loadingPreview_ = false;
    eng::Subscription toggleChanged_;
};
