#pragma once
// A template item of the home lists: thumbnail, name and one button whose face says "download"
// or "play". The thumbnail previews the template; the button installs it, or opens it once it
// is installed. Items are reused by the list for other records (setData).

#include <functional>
#include <memory>
#include <string>

#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

enum class DownloadPreviewStatus { None = 0, Downloading = 1, Downloaded = 2 };

class HomeVideo_Data : public eng::Component {
    GLIMMORA_COMPONENT(HomeVideo_Data)
public:
    // From the catalog record.
    std::string thumbnail_path, video_name, video_preview, video_preview_CRC, video_dataZip;
    // Set once the item's thumbnail file is at hand.
    bool checkImg_Download = false;
    DownloadPreviewStatus VideoDownloadStatus = DownloadPreviewStatus::None;

    eng::Ref<eng::Image> downloadBtn;  // the button's face
    std::shared_ptr<eng::Sprite> downloadBtnImg, playBtn;
    eng::Ref<eng::Text> video_name_txt;
    eng::Ref<eng::RawImage> thumbnai_img;
    // The badge on the thumbnail that shows a name's bracketed tag, and its text.
    eng::Ref<eng::GameObject> tagBadge;
    eng::Ref<eng::Text> tagBadgeText;

    void setData(std::string thumbnail_img_path, std::string video_name_str, std::string video_preview_path,
                 std::string video_dataZip_path, std::string video_preview_CRC_get);
    // Labels the item from the catalog's own name of its template: the tag of a tagged name
    // ("[New] Party") on the badge, the rest as the label. video_name is left as it is.
    void showTitle(const std::string& catalogName);
    void playOrDownload();
    // Opens the installed template (one that no longer loads is removed, to be installed again
    // on the next tap), or installs a template not installed.
    void downloadVideoAllData();
    eng::Routine checkVideoFile(std::string url);
    // The connectivity test; leaves ConnectivityTest::isInternetAvailable as it is.
    eng::Routine checkInternetConnection(std::function<void(bool)> action);

    // The toast when a template's preview cannot be shown at all.
    static constexpr const char* kPreviewNotAvailable = "Preview Not Available";
    // Room between the tag badge's edges and its word, in canvas units.
    static constexpr float kBadgeMargin = 12;

    // Installed exactly when the template folder exists.
    bool isInstalled() const;
    // Empty when the record names no package, or names it with folders.
    std::string templateFolder() const;
    // The record's local names ("audio": the package and its template folder; "android_asset":
    // the asset package and the preview video) are each empty or one plain file name. A name with
    // folders is refused rather than cut to its last segment: this app never makes one, and a
    // shortened name would mean one file to the install and another to the installed check.
    // Such an item offers nothing to preview, install or open.
    bool hasPlainNames() const { return plainNames_; }
    // The item whose preview was opened last, while it lives (the preview screen's template
    // button installs or opens its template).
    static HomeVideo_Data* previewed() { return previewed_.get(); }

    void update() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    static void reflect(eng::TypeBuilder<HomeVideo_Data>& t);

private:
    void install();
    void showFace();
    // A folder stands where the preview video is stored (a template installed under its name).
    bool previewIsAFolder() const;
    void fetchThumbnail();
    // False, with a log line, for an item whose names were refused.
    bool offersSomething() const;

    // Sizes the tag badge to its word once the text can be measured.
    void fitBadge();

    bool plainNames_ = true;
    static inline eng::Ref<HomeVideo_Data> previewed_;
    bool badgeFitted_ = false;
};
