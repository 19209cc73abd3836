#pragma once
// One item of the creations list: a recorded video's name and thumbnail, with play, share and
// delete. The path is the item's identity.
//
// The thumbnail is a frame of the video itself, decoded on a worker so that a long list does not
// hold up the frame; until it arrives (or when the video gives none) the raw image stays empty
// and the item still plays, shares and deletes. It fills the picture area without stretching
// (the middle of the frame, cut to the area's shape). Delete removes the video and its thumbnail
// file in the data root's "/VideoThumbnail/" (a file already gone is no error), then the item.

#include <memory>
#include <string>

#include "engine/BackgroundTask.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

class VideoCreation;

class VideoDetails : public eng::Component {
    GLIMMORA_COMPONENT(VideoDetails)
public:
    std::string videoPath;
    eng::Ref<eng::Text> fileName;
    eng::Ref<eng::GameObject> creationPreview;
    eng::Ref<eng::RawImage> videoThumbnail;

    // The thumbnail file that the recording wrote for a video: the data root's "/VideoThumbnail/"
    // and the video's name with ".jpg" for ".mp4".
    static std::string thumbnailFileFor(const std::string& videoPath);
    // Deletes a video and its thumbnail file (either already gone is no error); false, with a
    // toast, when the video stays.
    static bool deleteFiles(const std::string& videoPath);

    void setData(const std::string& newPath, eng::Ref<eng::GameObject> PreviewCretion);
    void clickToPlayVideo();
    void shareVideo();
    void deleteVideo();

    // The list this item belongs to (set by the list).
    void setList(VideoCreation* list);
    bool thumbnailPending() const { return static_cast<bool>(thumbnailTask_); }

    void update() override;

    static void reflect(eng::TypeBuilder<VideoDetails>& t) {
        t.field("videoPath", &VideoDetails::videoPath)
            .field("fileName", &VideoDetails::fileName)
            .field("creationPreview", &VideoDetails::creationPreview)
            .field("videoThumbnail", &VideoDetails::videoThumbnail)
            .method("clickToPlayVideo", &VideoDetails::clickToPlayVideo)
            .method("shareVideo", &VideoDetails::shareVideo)
            .method("deleteVideo", &VideoDetails::deleteVideo);
    }

private:
    void showThumbnail(std::shared_ptr<eng::Texture2D> texture);

    eng::Ref<VideoCreation> list_;
    std::shared_ptr<eng::BackgroundTask<std::shared_ptr<eng::Texture2D>>> thumbnailTask_;
};
