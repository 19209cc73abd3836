#pragma once
// Two-finger zoom of the picture on the crop screen. It sits on the crop screen's scroll view,
// which pans the picture with one finger; while two fingers are down the scroll view is off and
// the picture's scale follows the fingers' distance (no upper limit). When the fingers lift, a
// picture left smaller than its fitted size snaps back to scale 1 and panning comes back on.
// Reads the raw touch list once per frame (no mouse fallback: the window turns ctrl + wheel and
// touchpad pinches into two touches).

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/input/Input.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"

class PanZoom : public eng::Component {
    GLIMMORA_COMPONENT(PanZoom)
public:
    eng::Ref<eng::RawImage> imageToZoom;  // the picture being cropped; its transform is scaled
    eng::Ref<eng::Image> refrenceImg;     // the crop frame; its rectangle gives the fitting height

    float initialFingersDistance = 0;
    eng::Vec3 initialScale{1, 1, 1};
    eng::Touch t1, t2;
    bool isZomming = false;
    float width = 0, height = 0;  // the crop frame's size at the last fit

    void update() override;
    // Fits a picture of that height and width: as high as the frame, its own aspect kept.
    void setTransform(float ImgHight, float ImgWidth);
    // Opens the gallery picker for the crop screen on its own; the picked picture is fitted.
    void selectImg();

    static void reflect(eng::TypeBuilder<PanZoom>& t) {
        t.field("imageToZoom", &PanZoom::imageToZoom)
            .field("refrenceImg", &PanZoom::refrenceImg)
            .method("selectImg", &PanZoom::selectImg);
    }

private:
    void setScrollEnabled(bool on);
};
