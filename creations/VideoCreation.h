#pragma once
// The creations screen: the list of the videos that the app has recorded into the public output
// folder, newest first, each an item made from the item template with its thumbnail and name,
// from which the user plays, shares or deletes it; and a button that shares the app.
//
// The folder is the only store. When the screen first shows in a run, the folder is scanned once
// (DirCount): every MP4 video of the folder counts, whatever its name (the recorder's hidden
// temporaries and anything else in the folder are left out), ordered by the time they were written, newest
// first. A new recording joins at the top (AddFile) without a rescan; a path already listed is
// not listed twice, and before the first scan AddFile leaves the video to that scan. The empty
// state (emptyBg, "No videos yet.") shows exactly while the list has no video: after a scan that
// finds none and after the last one is deleted. The first visit after installation shows the
// notworkReach panel ("IsFirstTimeVideo" in the stored settings), later visits hide it.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Reflection.h"

class VideoDetails;

class VideoCreation : public eng::Component {
    GLIMMORA_COMPONENT(VideoCreation)
public:
    eng::Ref<eng::GameObject> createdVideo;       // the item template (carries VideoDetails)
    eng::Ref<eng::GameObject> createdVideParent;  // the list's content; its children are the items
    eng::Ref<eng::GameObject> PreviewCretion;     // the creation player screen (PreviewVideoPlayer)
    eng::Ref<eng::GameObject> notworkReach;       // shown on the first visit after installation
    eng::Ref<eng::GameObject> emptyBg;            // the empty state
    float itemSpacing = 0;                        // between items, in the list's own units

    // The first screen created; the player finds the list through it.
    static VideoCreation* instance() { return instance_; }
    // The public output folder: the pictures folder followed by "/Glimmora Video Maker/".
    static std::filesystem::path publicOutputFolder();
    // Whether a file name is a complete video: "*.mp4" in any case, not hidden.
    static bool isVideoName(const std::string& fileName);

    void DirCount(const std::string& myPath);
    void AddFile(const std::string& newPath);
    void directPreview(const std::string& videoURLPath, bool directPlay);
    void shareApp();

    // The items in list order.
    std::vector<VideoDetails*> items() const;
    // The item of a path, or null.
    VideoDetails* itemFor(const std::string& path) const;
    // Called by an item that has been deleted: the list closes up, the empty state returns.
    void itemRemoved(VideoDetails& item);
    bool scanned() const { return scanned_; }

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

    static void reflect(eng::TypeBuilder<VideoCreation>& t) {
        t.field("createdVideo", &VideoCreation::createdVideo)
            .field("createdVideParent", &VideoCreation::createdVideParent)
            .field("PreviewCretion", &VideoCreation::PreviewCretion)
            .field("notworkReach", &VideoCreation::notworkReach)
            .field("emptyBg", &VideoCreation::emptyBg)
            .field("itemSpacing", &VideoCreation::itemSpacing)
            .method("shareApp", &VideoCreation::shareApp);
    }

private:
    VideoDetails* createItem(const std::filesystem::path& file, bool first);
    void layOut();
    void showEmptyState();

    static inline VideoCreation* instance_ = nullptr;
    bool scanned_ = false;
};
