#pragma once
// Makes a UI element movable with one finger and scalable with two (between 0.25 and 3 times).
// A drag that began on the element moves it by the finger's travel in canvas units (screen
// pixels divided by the canvas's scale factor), so the motion does not depend on the screen's
// pixel density. A two-finger pinch scales it when one of its fingers came down on the element
// (the element, or a part of it, is what a tap there would reach): a pinch meant for something
// else, such as the crop screen's picture drawn over it, leaves it as it is.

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
    eng::Ref<eng::Canvas> canvas;            // default: the canvas above the element
    eng::Touch t1, t2;
    float initialFingersDistance = 0;
    eng::Vec3 initialScale{1, 1, 1};
    bool pinching = false;  // the current two-finger pinch began on the element

    void awake() override;
    void update() override;
    void onBeginDrag(eng::PointerEventData& e) override { onDrag(e); }
    void onDrag(eng::PointerEventData& e) override;
    void onEndDrag(eng::PointerEventData&) override {}

    static void reflect(eng::TypeBuilder<DragNMove>& t) {
        t.field("movableUi", &DragNMove::movableUi).field("canvas", &DragNMove::canvas);
    }
};
