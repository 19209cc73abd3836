/*
 * Fills one list item from a template's record and decides, from what is on disk, whether its
 * button shows a download or an installed template. setData stores the record, judges whether its
 * names may be used as file names, and then draws title, button face and thumbnail from it. The
 * two press handlers, playOrDownload and downloadVideoAllData, look at the disk again when pressed
 * instead of relying on the face drawn earlier. Downloads, playback and opening go through the
 * shared TemplateInstaller. Answers that arrive later reach the item through an eng::Ref or a
 * routine started on it.
 */
#include "catalog/HomeVideo_Data.h"

#include <algorithm>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "content/NameTag.h"
#include "catalog/TemplateInstaller.h"
#include "content/ConnectivityTest.h"
#include "content/Const.h"
#include "content/DataFolders.h"
#include "content/PackageUnpacker.h"
#include "content/SafePath.h"
#include "content/ThumbnailCache.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/UiFieldCodecs.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

void HomeVideo_Data::reflect(eng::TypeBuilder<HomeVideo_Data>& t) {
    t.field("downloadBtn", &HomeVideo_Data::downloadBtn)
        .field("downloadBtnImg", &HomeVideo_Data::downloadBtnImg)
        .field("playBtn", &HomeVideo_Data::playBtn)
        .field("video_name_txt", &HomeVideo_Data::video_name_txt)
        .field("thumbnai_img", &HomeVideo_Data::thumbnai_img)
        .field("tagBadge", &HomeVideo_Data::tagBadge)
        .field("tagBadgeText", &HomeVideo_Data::tagBadgeText)
        .method("playOrDownload", &HomeVideo_Data::playOrDownload)
        .method("downloadVideoAllData", &HomeVideo_Data::downloadVideoAllData);
}

eng::Routine HomeVideo_Data::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run(std::move(action));
}

// An empty result means there is no usable folder: the names were refused, the record has no
// package, or no path could be formed for it. isInstalled() relies on this and treats empty as not
// installed.
std::string HomeVideo_Data::templateFolder() const {
    if (!plainNames_ || video_dataZip.empty()) return {};
    const auto zip = DataFolders::file(DataFolders::kHomeDataVideo, video_dataZip, "template package");
    const auto folder = zip ? PackageUnpacker::folderFor(*zip) : std::nullopt;
    return folder.value_or(std::string());
}

// Both press handlers ask this before they form a path from the record's names, so a refused
// record ends in a log line and nothing else.
bool HomeVideo_Data::offersSomething() const {
    if (!plainNames_) spdlog::warn("template '{}' has names with folders: nothing to preview or install", video_name);
    return plainNames_;
}

bool HomeVideo_Data::isInstalled() const {
    // Installed means every part is on the device: the template folder with its manifest and the
    // asset package beside it. A part gone (or removed for not loading) offers the download again.
    const std::string folder = templateFolder();
    // The empty folder has to be caught here: joined to an empty path, the manifest's name would
    // be looked up relative to the working directory.
    if (video_dataZip.empty() || folder.empty()) return false;
    std::error_code ec;
    const auto asset = DataFolders::file(DataFolders::kMagic, video_preview, "asset package");
    // With the error code overload, a missing or unreadable file counts as not installed instead
    // of throwing. The asset's path is tested before it is dereferenced, as the name may give
    // none.
    return fs::is_regular_file(fs::path(folder) / Const::video_data_allJson, ec) && asset &&
           fs::is_regular_file(*asset, ec);
}

void HomeVideo_Data::showFace() {
    auto* face = downloadBtn.get();
    if (!face) return;
    // Nothing installable: no face at all rather than a "download" that cannot happen.
    face->gameObject()->setActive(plainNames_);
    if (!plainNames_ || video_dataZip.empty()) return;
    // Worked out from the disk on each call, so calling showFace() again is all it takes to bring
    // the button up to date after an install or a removal.
    face->sprite = isInstalled() ? playBtn : downloadBtnImg;
}

void HomeVideo_Data::fetchThumbnail() {
    if (thumbnail_path.empty()) return;
    // The picture may arrive after this item is gone, so the callback holds a Ref and tests it
    // rather than capturing this. The flag it sets tells onDestroy() that the thumbnail is
    // complete and must stay in the cache.
    if (auto* thumbnails = ThumbnailCache::instance())
        thumbnails->fetchImgHomeData(Const::home_video_thumbanail + thumbnail_path, thumbnai_img,
                                     [item = eng::Ref<HomeVideo_Data>(this)] {
                                         if (auto* self = item.get()) self->checkImg_Download = true;
                                     });
}

void HomeVideo_Data::setData(std::string thumbnail_img_path, std::string video_name_str, std::string video_preview_path,
                             std::string video_dataZip_path, std::string video_preview_CRC_get) {
    // Reused for another record: the old picture goes at once, not when the new one is decoded.
    if (thumbnail_img_path != thumbnail_path)
        if (auto* image = thumbnai_img.get()) image->texture.reset();
    // The comparison above needs the old path, so the members are overwritten only after it.
    thumbnail_path = std::move(thumbnail_img_path);
    video_name = std::move(video_name_str);
    video_preview = std::move(video_preview_path);
    video_dataZip = std::move(video_dataZip_path);
    video_preview_CRC = std::move(video_preview_CRC_get);
    // An empty name passes, since it means the record has no such part. This must be settled
    // before showFace(), which reads the flag directly and again through isInstalled() and
    // templateFolder().
    plainNames_ = (video_dataZip.empty() || SafePath::isSafeSegment(video_dataZip)) &&
                  (video_preview.empty() || SafePath::isSafeSegment(video_preview));
    if (!plainNames_)
        spdlog::warn("template '{}' refused: its package '{}' and asset '{}' must each be one plain file name",
                     video_name, video_dataZip, video_preview);
    // Cleared before fetchThumbnail() below, so that a callback run during that call is not
    // overwritten.
    checkImg_Download = false;
    showTitle(video_name);
    showFace();
    fetchThumbnail();
    VideoDownloadStatus = DownloadPreviewStatus::None;
}

void HomeVideo_Data::showTitle(const std::string& catalogName) {
    const NameTag named = NameTag::of(catalogName);
    if (auto* text = video_name_txt.get()) text->text = named.label;
    auto* badge = tagBadge.get();
    if (!badge) return;
    badge->setActive(!named.tag.empty());
    auto* text = tagBadgeText.get();
    if (!text || named.tag.empty()) return;
    text->text = named.tag;
    // A new word has a new width, so the earlier fit no longer holds. Fitting right away spares a
    // frame at the old size when the text can already be measured.
    badgeFitted_ = false;
    fitBadge();
}

void HomeVideo_Data::fitBadge() {
    auto* badge = tagBadge.get();
    auto* text = tagBadgeText.get();
    auto* rect = badge ? badge->getComponent<eng::RectTransform>() : nullptr;
    if (badgeFitted_ || !rect || !text || !badge->activeSelf()) return;
    // The badge fits its word: the text's width and a margin each side, never narrower than tall.
    // Text measures nothing until the renderer's fonts are there; the next frame tries again.
    const float width = eng::TextMetrics::measure(*text, text->text).width;
    if (width <= 0) return;
    // The height stays and serves as the least width. With a height of 30 and a margin of, say, 8,
    // a text 50 wide gives 66, while one 10 wide gives 26 and is raised to 30.
    rect->setSizeDelta({std::max(rect->sizeDelta.y, width + kBadgeMargin * 2), rect->sizeDelta.y});
    badgeFitted_ = true;
}

// Retries the fit each frame until the text can be measured; after that the flag ends the call
// early.
void HomeVideo_Data::update() { fitBadge(); }

// onDisable() dropped the picture, so it is fetched again unless one is already set. The face is
// redrawn too, because the template may have been installed or removed while the item was hidden.
void HomeVideo_Data::onEnable() {
    auto* image = thumbnai_img.get();
    if (ThumbnailCache::instance() && image && !image->texture) fetchThumbnail();
    showFace();
}

void HomeVideo_Data::onDisable() {
    // Shown again later, the thumbnail comes back from the cache.
    if (auto* image = thumbnai_img.get()) image->texture.reset();
}

// Forms the path from the same folder and address as checkVideoFile(), so both look at the same
// place. A path that does not exist is simply not a folder.
bool HomeVideo_Data::previewIsAFolder() const {
    const auto local =
        DataFolders::cacheFileFor(DataFolders::kHomeDataVideo, Const::home_video_previewPath + video_preview);
    std::error_code ec;
    return local && fs::is_directory(*local, ec);
}

// A template that still has a package to install needs a connection before its preview opens, even
// if the video is cached. An installed one, or one without a package, goes straight to the
// preview.
void HomeVideo_Data::playOrDownload() {
    if (!offersSomething()) return;
    auto preview = [this] {
        // Previews and installed templates share one folder: a template folder of the preview's
        // name leaves no place for the video, which then is missing for good.
        if (previewIsAFolder()) {
            spdlog::warn("preview of '{}' not shown: a folder stands where its video belongs", video_name);
            platform::Toast::show(kPreviewNotAvailable);
            return;
        }
        previewed_ = eng::Ref<HomeVideo_Data>(this);
        if (auto* installer = TemplateInstaller::instance()) installer->previewOpened.raise(video_name);
        startRoutine(checkVideoFile(Const::home_video_previewPath + video_preview), "preview");
    };
    if (!video_dataZip.empty() && !isInstalled()) {
        // The preview lambda is captured by copy because this method can return before the
        // connectivity test answers, and a reference to the local would then dangle.
        startRoutine(checkInternetConnection([preview](bool online) {
                         if (!online) {
                             ConnectivityTest::openNoConnectionDialog();
                             return;
                         }
                         preview();
                     }),
                     "connectivity test");
        return;
    }
    preview();
}

// The address is taken by value so that it lives in the coroutine's own frame; a reference to the
// caller's temporary could dangle once the routine is suspended.
eng::Routine HomeVideo_Data::checkVideoFile(std::string url) {
    const auto local = DataFolders::cacheFileFor(DataFolders::kHomeDataVideo, url);
    auto* installer = TemplateInstaller::instance();
    if (!local || !installer) co_return;
    // A file already at the cache path is played and never fetched again, which is why onDestroy()
    // removes partial ones.
    if (fs::exists(*local)) {
        if (auto preview = DataFolders::file(DataFolders::kHomeDataVideo, video_preview, "preview video"))
            installer->playPreview(*preview);
        co_return;
    }
    installer->startPreviewDownload(url, eng::Ref<HomeVideo_Data>(this));
}

void HomeVideo_Data::downloadVideoAllData() {
    if (!TemplateInstaller::instance() || !offersSomething()) return;
    if (!video_dataZip.empty() && isInstalled()) {
        // The editor opens it at once and tells the user when it cannot; meanwhile the install is
        // checked, so that one that stopped loading offers its download again.
        TemplateInstaller::instance()->templateOpened.raise(templateFolder() + "/", thumbnail_path, video_preview,
                                                            video_preview_CRC);
        TemplateInstaller::instance()->startInstallCheck(templateFolder(), video_preview,
                                                         [item = eng::Ref<HomeVideo_Data>(this)] {
                                                             if (auto* self = item.get()) self->showFace();
                                                         });
        return;
    }
    install();
}

// Downloads the package if there is one and it is not yet installed; otherwise the template is
// opened at once, which is also the way for a record without a package.
void HomeVideo_Data::install() {
    if (!TemplateInstaller::instance()) return;
    if (!video_dataZip.empty() && !isInstalled()) {
        startRoutine(checkInternetConnection([this](bool online) {
                         // Looked up again instead of captured, since the installer may be gone by
                         // the time the connectivity test answers.
                         auto* installer = TemplateInstaller::instance();
                         if (!installer) return;
                         if (!online) {
                             ConnectivityTest::openNoConnectionDialog();
                             return;
                         }
                         installer->downloadAllVideoData(Const::audio_zip_path + video_dataZip, downloadBtn,
                                                         video_preview, video_name);
                     }),
                     "connectivity test");
        return;
    }
    TemplateInstaller::instance()->templateOpened.raise(templateFolder() + "/", thumbnail_path, video_preview,
                                                        video_preview_CRC);
}

void HomeVideo_Data::onDestroy() {
    // A thumbnail or preview that never finished for this item goes, so that no partial file
    // counts as cached later.
    if (checkImg_Download || video_name.empty()) return;
    // Removal errors are ignored: a file that was never written is no error, and nothing may throw
    // while the item is being destroyed.
    std::error_code ec;
    if (auto thumb = DataFolders::cacheFileFor(DataFolders::kTestData, Const::home_video_thumbanail + thumbnail_path))
        fs::remove(*thumb, ec);
    if (VideoDownloadStatus == DownloadPreviewStatus::Downloading)
        if (auto preview =
                DataFolders::cacheFileFor(DataFolders::kHomeDataVideo, Const::home_video_previewPath + video_preview))
            fs::remove(*preview, ec);
}
