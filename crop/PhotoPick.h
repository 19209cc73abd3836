#pragma once
// One photo from the gallery, as a texture: opens the current gallery picker ("Select a image",
// "image/*"), waits for its answer across frames and decodes the picked file on a worker, upright
// as taken (EXIF orientation). A file that is not a picture, is damaged or truncated, or is over
// the size caps is refused with a toast ("This file cannot be opened as a photo.") and a log line
// naming the file and the reason. One pick at a time: a pick asked for while one is open is
// ignored (busy()).

#include <functional>
#include <memory>

#include "engine/Routine.h"
#include "engine/ui/RectTransform.h"
#include "engine/Texture2D.h"

class PhotoPick {
public:
    enum class Outcome { Picked, Cancelled, Refused };
    using Done = std::function<void(Outcome, std::shared_ptr<eng::Texture2D>)>;

    static constexpr const char* kTitle = "Select a image";
    static constexpr const char* kMimeType = "image/*";
    static constexpr const char* kRefusedToast = "This file cannot be opened as a photo.";

    // done runs once on the main thread (not at all when the pick is ignored as busy).
    static eng::Routine pick(Done done);
    // pick() for callers that only want a picture: the texture, or nothing when cancelled or refused.
    static eng::Routine pickAndLoad(std::function<void(std::shared_ptr<eng::Texture2D>)> picked);
    static bool busy();

    // The part of a photo (uv, 0..1) that fills a frame of the given size without stretching:
    // the largest centred part with the frame's proportions.
    static eng::Rect coveringUv(float photoWidth, float photoHeight, float frameWidth, float frameHeight);
    // The size at which a photo covers a frame without stretching: the frame's height and the
    // photo's proportions, or the frame's width where the photo is narrower than the frame (so
    // that no part of the frame is left empty, and a crop never holds bars beside the photo).
    static eng::Vec2 coveringSize(float photoWidth, float photoHeight, float frameWidth, float frameHeight);
};
