#pragma once
// Makes a UI element movable with one finger and scalable with two (between 0.25 and 3 times).
// A drag that began on the element moves it with the finger, one to one on screen: the finger's
// travel in screen pixels becomes the element's travel in its parent's units (through the
// canvas's scale factor and every scale between the canvas and the element), so the motion
// depends neither on the screen's pixel density nor on how small the element's stage is shown.
// A two-finger pinch scales it when one of its fingers came down on the element (the element,
// or a part of it, is what a tap there would reach): a pinch meant for something else, such as
// the crop screen's picture drawn over it, leaves it as it is.

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/input/Input.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

class DragNMove : public eng::Component, public eng::DragHandler {
    GLIMMORA_COMPONENT(DragNMove)
public:
    static constexpr float kMinScale = 0.25f, kMaxScale = 3.0f;

    eng::Ref<eng::RectTransform> movableUi;  // default: the component's own element
    // Default: the canvas above the element; its scale factor alone converts the motion of an
    // element without a parent.
    eng::Ref<eng::Canvas> canvas;
    eng::Touch t1, t2;
    float initialFingersDistance = 0;
    eng::Vec3 initialScale{1, 1, 1};
    bool pinching = false;  // the current two-finger pinch began on the element

    void awake() override;
    void update() override;
    // The drag begins once the finger has left its press point by the event system's threshold;
    // the travel up to this frame's step is made good here, the step itself by onDrag, which the
    // event system calls right after: the element ends where the finger's whole travel puts it.
    void onBeginDrag(eng::PointerEventData& e) override;
    void onDrag(eng::PointerEventData& e) override;
    void onEndDrag(eng::PointerEventData&) override {}
    // A screen-pixel motion in the units of the element's anchored position.
    eng::Vec2 screenToParentUnits(eng::Vec2 delta) const;

    static void reflect(eng::TypeBuilder<DragNMove>& t) {
        t.field("movableUi", &DragNMove::movableUi).field("canvas", &DragNMove::canvas);
    }
};
