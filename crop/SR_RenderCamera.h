#pragma once
// The crop screen's capture. Confirming does not cut the picture's pixels by arithmetic: it
// takes the part of the rendered screen inside the crop frame, exactly as the user sees the
// panned and zoomed picture there, with the dark overlay around the frame hidden for that frame.
// The capture is stored as a PNG under the data root (".Lyrical//.CropImage/Crop_<local time>.png",
// written through a temporary file and a rename), loaded back and handed to the editor
// (cropReady); then the object carrying this component (the crop screen) is hidden.
//
// The three markers sit on the crop frame's top-left, top-right and bottom-left corners; their
// screen points (lower-left origin) give the capture rectangle (origin top-left) by
// captureRect(). A capture or a write that fails leaves the photo buttons as they were, keeps the
// crop screen open and says so in a toast ("The photo could not be saved. Please try again.").
// The mask is shown again whenever the screen is shown or hidden, so a capture cut short by the
// hand-over (which hides the screen) never leaves it off.

#include <memory>
#include <string>

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/Texture2D.h"
#include "engine/media/ScreenCapture.h"
#include "engine/ui/RectTransform.h"

class SR_RenderCamera : public eng::Component {
    GLIMMORA_COMPONENT(SR_RenderCamera)
public:
    static constexpr const char* kSaveFailedToast = "The photo could not be saved. Please try again.";

    eng::Ref<eng::RectTransform> rectTransform;          // top-left corner of the crop frame
    eng::Ref<eng::RectTransform> rightUpRectTransform;   // top-right corner
    eng::Ref<eng::RectTransform> leftDownRectTransform;  // bottom-left corner
    eng::Ref<eng::GameObject> cropAreaMask;              // the overlay around the frame
    eng::Ref<eng::ScreenCapture> snapShot;               // found in the scene at start
    // The last capture rectangle, screen pixels from the top-left corner.
    float x = 0, y = 0, width = 0, height = 0;

    // A crop was confirmed (playback restarts at once, before the photo arrives).
    static inline eng::Event<> cropConfirmed;
    // The stored crop, loaded back: the editor puts it into the photo button being filled.
    static inline eng::Event<std::shared_ptr<eng::Texture2D>> cropReady;

    // Capture rectangle from the three corner points (screen pixels, lower-left origin) and the
    // screen height: x = trunc(P.x), y = trunc(H - P.y), width = trunc(R.x - x),
    // height = trunc(P.y) - trunc(Q.y).
    struct PixelRect {
        int x, y, width, height;
        friend bool operator==(const PixelRect&, const PixelRect&) = default;
    };
    static PixelRect captureRect(eng::Vec2 topLeft, eng::Vec2 topRight, eng::Vec2 bottomLeft, float screenHeight);
    // The folder of the crop files (data root + "/.Lyrical//.CropImage/").
    static std::string cropFolder();

    void captureSc();
    eng::Routine privewImg(std::shared_ptr<eng::Texture2D> myTxt, std::string fileName);

    void start() override;
    void onEnable() override;
    void onDisable() override;

    static void reflect(eng::TypeBuilder<SR_RenderCamera>& t) {
        t.field("rectTransform", &SR_RenderCamera::rectTransform)
            .field("rightUpRectTransform", &SR_RenderCamera::rightUpRectTransform)
            .field("leftDownRectTransform", &SR_RenderCamera::leftDownRectTransform)
            .field("cropAreaMask", &SR_RenderCamera::cropAreaMask)
            .method("captureSc", &SR_RenderCamera::captureSc);
    }

private:
    eng::Routine captureRoutine();
    void onScreenshot(std::shared_ptr<eng::Texture2D> shot);
    void failed(const std::string& why);
    eng::Subscription shots_, errors_, successes_;
};
