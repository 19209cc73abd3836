/*
 * Scales the crop picture from two raw touches and hands control back to the scroll view
 * afterwards. A landing finger records the starting distance and scale, and later moves scale from
 * that pair. The same component also starts a photo pick and sizes the picked picture to cover the
 * crop frame.
 */
#include "crop/PanZoom.h"

#include <cmath>

#include "crop/PhotoPick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace {
bool began(const eng::Touch& t) { return t.phase == eng::TouchPhase::Began; }
bool moved(const eng::Touch& t) { return t.phase == eng::TouchPhase::Moved; }
bool ended(const eng::Touch& t) { return t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled; }
float distance(eng::Vec2 a, eng::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void PanZoom::setScrollEnabled(bool on) {
    if (auto* scroll = gameObject()->getComponent<eng::ScrollRect>()) {
        // Stopped before disabling, so that leftover scroll motion does not carry on once the view
        // is enabled again.
        if (!on) scroll->stopMovement();
        scroll->setEnabled(on);
    }
}

void PanZoom::update() {
    // The clean-up at the end needs a frame that still lists a touch; with none there is nothing
    // to do.
    if (eng::Input::touchCount() == 0) return;
    eng::RawImage* picture = imageToZoom.get();
    if (eng::Input::touchCount() == 2) {
        t1 = eng::Input::getTouch(0);
        t2 = eng::Input::getTouch(1);
        // A new finger restarts the measurement and returns, so scaling starts from a fresh
        // distance and the picture does not jump.
        if (began(t1) || began(t2)) {
            setScrollEnabled(false);
            initialFingersDistance = distance(t1.position, t2.position);
            if (picture) initialScale = picture->gameObject()->transform.localScale;
            return;
        }
        if (moved(t1) || moved(t2)) {
            isZomming = true;
            if (picture && initialFingersDistance > 0) {
                // Fingers going from 150 to 300 pixels apart give 2, so a picture that began at
                // 1.5 ends at 3.
                const float r = distance(t1.position, t2.position) / initialFingersDistance;
                picture->gameObject()->transform.localScale = initialScale * r;
            }
            return;
        }
    }
    if (ended(t1) || ended(t2)) isZomming = false;
    if (picture && picture->gameObject()->transform.localScale.x < 1)
        picture->gameObject()->transform.localScale = {1, 1, 1};
    setScrollEnabled(true);
}

// Height comes before width here, the reverse of coveringSize, so take care when passing them on.
// Without a crop frame the width and height of the last fit are used.
void PanZoom::setTransform(float ImgHight, float ImgWidth) {
    initialScale = gameObject()->transform.localScale;
    if (eng::Image* frame = refrenceImg.get())
        if (auto* rect = eng::RectTransform::of(frame->gameObject())) {
            width = rect->size().x;
            height = rect->size().y;
        }
    eng::RawImage* picture = imageToZoom.get();
    auto* rect = picture ? eng::RectTransform::of(picture->gameObject()) : nullptr;
    if (!rect || ImgHight <= 0) return;
    rect->setSize(PhotoPick::coveringSize(ImgWidth, ImgHight, width, height));
}

void PanZoom::selectImg() {
    eng::Ref<PanZoom> self(this);
    // The pick spans many frames and the component may be gone by its end, hence the Ref resolved
    // inside the callback.
    startRoutine(PhotoPick::pickAndLoad([self](std::shared_ptr<eng::Texture2D> texture) {
                     PanZoom* zoom = self.get();
                     eng::RawImage* picture = zoom ? zoom->imageToZoom.get() : nullptr;
                     if (!picture || !texture) return;
                     picture->texture = texture;
                     zoom->setTransform(static_cast<float>(texture->height()), static_cast<float>(texture->width()));
                 }),
                 "crop picture pick");
}
