#include "creations/VideoCreation.h"

#include <algorithm>
#include <system_error>

#include <spdlog/spdlog.h>

#include "chrome/ShareAndRate.h"
#include "creations/PreviewVideoPlayer.h"
#include "creations/VideoDetails.h"
#include "engine/Scene.h"
#include "engine/StoredSettings.h"
#include "engine/ui/RectTransform.h"
#include "platform/HostFolders.h"

namespace fs = std::filesystem;

namespace {

// An unassigned or vanished object is skipped, so the panels are optional.
void setShown(const eng::Ref<eng::GameObject>& object, bool shown) {
    if (eng::GameObject* o = object.get()) o->setActive(shown);
}

}  // namespace

fs::path VideoCreation::publicOutputFolder() {
    fs::path pictures;
    try {
        pictures = platform::HostFolders::picturesDir();
    } catch (const std::exception&) {
        pictures = platform::HostFolders::persistentDataPath();  // where start-up puts it then
    }
    return pictures.string() + "/Glimmora Video Maker/";
}

bool VideoCreation::isVideoName(const std::string& fileName) {
    // Every video of the folder counts, whatever its name (the user may have renamed one). The
    // recorder writes under a hidden temporary name (".Glimmora_....mp4.part-...") and renames
    // when the file is complete: hidden files are left out.
    if (fileName.size() <= 4 || fileName.front() == '.') return false;
    std::string extension = fileName.substr(fileName.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".mp4";
}

void VideoCreation::awake() {
    if (!instance_) instance_ = this;
}

void VideoCreation::onDestroy() {
    // Only the registered screen clears the pointer; a second one going away leaves the first in
    // place.
    if (instance_ == this) instance_ = nullptr;
}

void VideoCreation::onEnable() {
    // Enabling the screen again neither lists the folder a second time nor touches the
    // notworkReach panel.
    if (scanned_) return;
    if (eng::StoredSettings::getInt("IsFirstTimeVideo", 0) == 0) {
        eng::StoredSettings::setInt("IsFirstTimeVideo", 1);
        setShown(notworkReach, true);
    } else {
        setShown(notworkReach, false);
    }
    DirCount(publicOutputFolder().string());
}

void VideoCreation::DirCount(const std::string& myPath) {
    // Set before the listing, so a folder that cannot be read still counts as scanned and AddFile
    // accepts new recordings from then on.
    scanned_ = true;
    struct Found {
        fs::path path;
        fs::file_time_type written;
    };
    std::vector<Found> videos;
    std::error_code ec;
    // The error_code forms report through ec instead of throwing. A failure midway ends the loop,
    // and the videos found so far are still listed.
    for (fs::directory_iterator it(myPath, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so one unreadable entry is skipped without ending the whole listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !isVideoName(it->path().filename().string())) continue;
        // If the time cannot be read, the library returns the earliest file time, which sorts that
        // video last.
        videos.push_back({it->path(), it->last_write_time(typeError)});
    }
    if (ec) spdlog::warn("creations: the folder {} cannot be listed: {}", myPath, ec.message());
    // Newest first; videos written in the same instant by their names, whose time stamps sort.
    std::sort(videos.begin(), videos.end(), [](const Found& a, const Found& b) {
        return a.written != b.written ? a.written > b.written : a.path.filename() > b.path.filename();
    });
    // Items are appended in sorted order, because child order is list order.
    for (const Found& video : videos)
        if (!itemFor(video.path.string())) createItem(video.path, false);
    // Counts the files found, including those that already had an item.
    spdlog::info("creations: {} video(s) in {}", videos.size(), myPath);
    layOut();
    showEmptyState();
}

void VideoCreation::AddFile(const std::string& newPath) {
    // Before the first scan the folder itself will list it; listed already, it stays one item.
    if (!scanned_ || itemFor(newPath)) return;
    createItem(newPath, true);
    layOut();
    showEmptyState();
}

// Returns null when the list cannot make a usable item; callers carry on with the layout either
// way.
VideoDetails* VideoCreation::createItem(const fs::path& file, bool first) {
    eng::GameObject* templ = createdVideo.get();
    eng::GameObject* parent = createdVideParent.get();
    if (!templ || !parent) {
        spdlog::error("creations: the list has no item template or container; {} not listed", file.string());
        return nullptr;
    }
    eng::GameObject* item = gameObject()->scene()->instantiate(*templ, parent);
    item->setParent(parent, false);
    item->name = file.filename().string();
    // Activated explicitly, so the copy shows even when the template itself is kept inactive.
    item->setActive(true);
    // items() and layOut follow child order, so this alone puts a new recording at the top.
    if (first) item->setAsFirstSibling();
    auto* details = item->getComponent<VideoDetails>();
    if (!details) {
        spdlog::error("creations: the item template carries no VideoDetails");
        return nullptr;
    }
    // The item uses this link to report its own deletion through itemRemoved.
    details->setList(this);
    details->setData(file.string(), PreviewCretion);
    return details;
}

std::vector<VideoDetails*> VideoCreation::items() const {
    std::vector<VideoDetails*> out;
    if (eng::GameObject* parent = createdVideParent.get())
        for (std::size_t i = 0; i < parent->childCount(); ++i) {
            eng::GameObject* child = parent->child(i);
            // A deleted item has given up its path; it goes at the end of the frame.
            if (auto* d = child->getComponent<VideoDetails>(); d && !d->videoPath.empty()) out.push_back(d);
        }
    return out;
}

VideoDetails* VideoCreation::itemFor(const std::string& path) const {
    for (VideoDetails* d : items())
        if (d->videoPath == path) return d;
    return nullptr;
}

// The argument is not needed: the deleted item has already cleared its path, so items() leaves it
// out.
void VideoCreation::itemRemoved(VideoDetails&) {
    layOut();
    showEmptyState();
}

// The items one under the other from the top, the content as tall as they are, so the scroll
// view scrolls over exactly the list.
void VideoCreation::layOut() {
    eng::GameObject* parent = createdVideParent.get();
    auto* content = parent ? parent->getComponent<eng::RectTransform>() : nullptr;
    if (!content) return;
    float y = 0;
    for (VideoDetails* d : items()) {
        auto* rt = d->gameObject()->getComponent<eng::RectTransform>();
        if (!rt) continue;
        // Each item is anchored to the top edge over the full width, with its pivot at its top, so
        // its offset is minus the height used so far. Two items 100 high with a spacing of 10 sit
        // at 0 and -110, and the content becomes 220 high, since spacing is counted after each
        // item.
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        rt->anchoredPosition = {0, -y};
        y += rt->sizeDelta.y + itemSpacing;
    }
    content->sizeDelta.y = y;
}

void VideoCreation::showEmptyState() { setShown(emptyBg, items().empty()); }

// The screen is activated before its player is asked to play. Without a screen nothing happens.
void VideoCreation::directPreview(const std::string& videoURLPath, bool directPlay) {
    eng::GameObject* screen = PreviewCretion.get();
    if (!screen) return;
    screen->setActive(true);
    if (auto* player = screen->getComponent<PreviewVideoPlayer>()) player->playVideoFromURL(videoURLPath, directPlay);
}

void VideoCreation::shareApp() { ShareAndRate::shareApp(); }
