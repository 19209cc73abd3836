/*
 * Fills one row of the creations list and carries out its taps. setData stores the path and starts
 * a background decode; update polls that task and passes the finished picture to showThumbnail, so
 * the raw image is changed only from there. The stored path then serves play, share and delete.
 * Deleting goes files first, then the row, then the list, and a video that cannot be removed
 * leaves the row as it was.
 */
#include "creations/VideoDetails.h"

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "chrome/ShareAndRate.h"
#include "content/DataFolders.h"
#include "creations/PreviewVideoPlayer.h"
#include "creations/VideoCreation.h"
#include "engine/media/VideoThumbnail.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

std::string VideoDetails::thumbnailFileFor(const std::string& videoPath) {
    // Any video name ("x.mp4", "x.MP4") has its own ".jpg".
    return DataFolders::path(DataFolders::kVideoThumbnail) +
           fs::path(videoPath).filename().replace_extension(".jpg").string();
}

void VideoDetails::setList(VideoCreation* list) { list_ = eng::Ref<VideoCreation>(list); }

// The worker gets its own copy of the path, so it never reads the item. A second call replaces the
// pending task, and the earlier picture is then not shown here.
void VideoDetails::setData(const std::string& newPath, eng::Ref<eng::GameObject> PreviewCretion) {
    videoPath = newPath;
    if (eng::Text* label = fileName.get()) label->text = fs::path(newPath).filename().string();
    creationPreview = std::move(PreviewCretion);
    // The default frame of the video, decoded on a worker; the item shows it when it arrives.
    thumbnailTask_ = eng::BackgroundTask<std::shared_ptr<eng::Texture2D>>::run(
        [path = newPath] { return eng::VideoThumbnail::load(path); });
}

void VideoDetails::update() {
    if (!thumbnailTask_ || !thumbnailTask_->isDone()) return;
    // Taking the task out of the member first means each result is handled once, whether it failed
    // or not.
    auto task = std::move(thumbnailTask_);
    thumbnailTask_.reset();
    if (task->failed()) {
        spdlog::warn("creations: no thumbnail for {}: {}", videoPath, task->errorText());
        return;
    }
    showThumbnail(task->get());
}

// Fills the picture area: the middle of the frame, cut to the area's shape.
void VideoDetails::showThumbnail(std::shared_ptr<eng::Texture2D> texture) {
    eng::RawImage* image = videoThumbnail.get();
    if (!image || !texture || texture->width() <= 0 || texture->height() <= 0) return;
    image->texture = std::move(texture);
    // The whole frame stays in view when the area has no size yet.
    image->uvRect = {0, 0, 1, 1};
    const auto* rt = image->gameObject()->getComponent<eng::RectTransform>();
    const eng::Vec2 area = rt ? rt->size() : eng::Vec2{};
    if (area.x <= 0 || area.y <= 0) return;
    const float frameAspect =
        static_cast<float>(image->texture->width()) / static_cast<float>(image->texture->height());
    const float areaAspect = area.x / area.y;
    // A 1920x1080 frame in a square area has aspect 1.78 against 1: w = 0.5625, starting at
    // 0.21875, so the sides are cut equally. A 1080x1920 frame gets the same numbers vertically.
    if (frameAspect > areaAspect) {
        const float w = areaAspect / frameAspect;
        image->uvRect = {(1 - w) / 2, 0, w, 1};
    } else {
        const float h = frameAspect / areaAspect;
        image->uvRect = {0, (1 - h) / 2, 1, h};
    }
}

void VideoDetails::clickToPlayVideo() {
    eng::GameObject* screen = creationPreview.get();
    if (!screen) return;
    screen->setActive(true);
    if (auto* player = screen->getComponent<PreviewVideoPlayer>()) player->playVideoFromURL(videoPath, true);
}

void VideoDetails::shareVideo() { startRoutine(ShareAndRate::shareVideoPath(videoPath), "share video"); }

bool VideoDetails::deleteFiles(const std::string& videoPath) {
    std::error_code ec;
    fs::remove(videoPath, ec);
    // Removing a missing file sets no error, so it counts as deleted.
    if (ec && fs::exists(videoPath)) {
        spdlog::warn("creations: {} not deleted: {}", videoPath, ec.message());
        platform::Toast::show("The video could not be deleted.");
        return false;
    }
    const std::string thumbnail = thumbnailFileFor(videoPath);
    if (std::error_code thumbError; !fs::remove(thumbnail, thumbError) && thumbError)
        spdlog::warn("creations: thumbnail {} not deleted: {}", thumbnail, thumbError.message());
    spdlog::info("creations: deleted {}", videoPath);
    return true;
}

void VideoDetails::deleteVideo() {
    if (!deleteFiles(videoPath)) return;
    // Must come before itemRemoved: the list skips items with an empty path, while this object may
    // remain its child until the frame ends.
    videoPath.clear();
    thumbnailTask_.reset();
    gameObject()->setActive(false);
    gameObject()->scene()->destroy(gameObject());
    if (VideoCreation* list = list_.get()) list->itemRemoved(*this);
}
