#pragma once
// The main controller's downloads: the general file download, the preview-video download and the
// package download that unpacks a zip, with the size probe, the two progress displays and
// cancelling. Each is one FileDownload with its own extras; this part keeps the handlers of the
// downloads in flight and shows progress on the scene objects its owner hands over.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/ToFileDownloadHandler.h"
#include "engine/Routine.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

// Where the downloads show themselves: references to the owner's fields, which the scene sets.
struct DownloadDisplay {
    eng::Ref<eng::GameObject>& downLoadVideoDataPopup;  // the package download's popup
    eng::Ref<eng::Text>& downloadPercentageText;        // on the popup
    eng::Ref<eng::Image>& downloadFiller;               // on the popup: the bar, fill amount 0 to 1
    eng::Ref<eng::Text>& DownloadVideoProgressText;     // the preview loading screen's buffering line
    std::shared_ptr<eng::Sprite>& downloadBtnImg;       // a template item's "download" face
    std::shared_ptr<eng::Sprite>& playBtnImg;           // and its "play" face
    bool& isBackLoadingPreview;                         // true once the user left the preview loading screen
    // Whether the preview screen's loading overlay is on screen: while it is, the user waits for
    // the preview being downloaded; once it is not, the user has left and the download is dropped.
    bool (*isPreviewLoadingShown)();
};

class ContentDownloads {
public:
    explicit ContentDownloads(DownloadDisplay display);
    ContentDownloads(const ContentDownloads&) = delete;
    ContentDownloads& operator=(const ContentDownloads&) = delete;

    // The general download started last, the preview video, the package and its request.
    std::shared_ptr<ToFileDownloadHandler> dh, _dhVideo, _zipDownloadHandler;
    std::shared_ptr<platform::HttpRequest> _zipVeltoWebRequest;
    // The request of the preview download in flight, aborted when the user leaves its screen.
    std::shared_ptr<platform::HttpRequest> _videoRequest;
    // The body size the last size probe reported; 0 when none was reported.
    std::uint64_t totalData = 0;

    // Raised with a preview video's path once it is at hand and the user still waits for it.
    eng::Event<std::string> previewReady;

    eng::Routine CheckFileSize(std::string url, std::function<void(std::optional<std::string>)> callback);
    // Both progress routines also hand the size their probe reported to `probed` (when given), the
    // download's own copy: totalData is shared by every display and may be another download's.
    eng::Routine DownloadProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url, bool isDisplay,
                                  std::optional<std::uint64_t>* probed = nullptr);
    eng::Routine DownloadVideoProgress(std::shared_ptr<platform::HttpRequest> uwr, std::string url,
                                       std::optional<std::uint64_t>* probed = nullptr);
    // The general download; onSuccess (when set) runs once the file is whole. With a check (a
    // cache that must stay usable), a body is taken only once check accepts it (an empty answer;
    // otherwise why not), and any failure leaves the older copy in place.
    eng::Routine FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                std::shared_ptr<platform::HttpRequest> www, bool isDownloadToWait,
                                std::function<void()> onSuccess,
                                std::function<std::string(const std::string&)> check = {});
    eng::Routine FireWebRequestForVideoDownload(DownloadBuffer buffer, std::string path, std::string url,
                                                std::shared_ptr<platform::HttpRequest> www);
    // Judges an unpacked package folder as a whole install: sets *why to what does not load
    // (left empty when every part does).
    using PartsCheck = std::function<eng::Routine(std::string folder, std::shared_ptr<std::string> why)>;
    // Downloads path + fileName and unpacks it into its package folder; downloadBtnTxt shows the
    // outcome ("play" or "download"). With partsCheck, the unpacked folder counts only once the
    // check finds every part loading; otherwise it is removed, to be fetched again on the next try.
    // A failure the user did not ask for closes the popup with a toast.
    eng::Routine FireWebRequestForVideoZipDownload(DownloadBuffer buffer, std::string path, std::string fileName,
                                                   std::string url, std::shared_ptr<platform::HttpRequest> www,
                                                   eng::Ref<eng::Image> downloadBtnTxt, PartsCheck partsCheck = {});
    void cancelAllVideoData();
    // The user left the preview loading screen: the preview download in flight is cancelled
    // (its partial file deleted) and its request aborted.
    void previewLoadingVideoBackBtn();
    // Shows the download popup; its title names the template being installed (a plain title
    // when the name is empty).
    void openDownloadPopup(const std::string& templateName = {});
    static std::string downloadTitle(const std::string& templateName);
    // Every download in flight is cancelled (its file deleted): the owner is going away.
    void cancelAll();

private:
    void resetDownloadPopup();
    void showDownloadProgress(float fraction);
    std::function<void(std::optional<std::string>)> storeProbedSize(std::optional<std::uint64_t>* probed);
    bool userLeftPreview() const;

    DownloadDisplay display_;
};
