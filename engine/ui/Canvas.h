#pragma once
// The root of a UI tree: it maps its reference size (720 × 1280 by default) onto the screen.
// The scale factor follows the screen's width and height by matchWidthOrHeight (0: width,
// 1: height, in between: a logarithmic blend), so a layout made for the reference size fills
// any portrait screen. Its object is placed by the canvas, not by its anchors.

#include "engine/Math.h"
#include "engine/Reflection.h"

namespace eng {

class Canvas final : public Component {
    GLIMMORA_COMPONENT(Canvas)
public:
    Vec2 referenceResolution{720, 1280};
    float matchWidthOrHeight = 0.5f;

    float scaleFactor() const;
    // Screen pixels of the whole canvas.
    Vec2 screenSize() const;
    // Sets its object's transform and rectangle from the screen size.
    void place();
    // The nearest canvas at or above obj.
    static Canvas* of(const GameObject* obj);

    static void reflect(TypeBuilder<Canvas>& t) {
        t.field("referenceResolution", &Canvas::referenceResolution)
            .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    }
};

// Alpha, interactivity and raycast blocking for a subtree; nested groups multiply.
class CanvasGroup final : public Component {
    GLIMMORA_COMPONENT(CanvasGroup)
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;

    // Combined over obj and its parents (enabled groups only).
    static float alphaOf(const GameObject* obj);
    static bool interactableAt(const GameObject* obj);
    static bool blocksRaycastsAt(const GameObject* obj);

    static void reflect(TypeBuilder<CanvasGroup>& t) {
        t.field("alpha", &CanvasGroup::alpha)
            .field("interactable", &CanvasGroup::interactable)
            .field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    }
};

// Clips the object's children to its rectangle (its graphic's shape where that has
// transparent parts). showMaskGraphic draws the object's own graphic as well.
class Mask : public Component {
    GLIMMORA_COMPONENT(Mask)
public:
    bool showMaskGraphic = true;

    // False when a mask at or above obj clips the world point away.
    static bool passes(const GameObject* obj, Vec2 worldPoint);

    static void reflect(TypeBuilder<Mask>& t) { t.field("showMaskGraphic", &Mask::showMaskGraphic); }
};

}  // namespace eng
