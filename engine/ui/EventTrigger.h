#pragma once
// Pointer events of its object as control events the scene binds: a press, a release, a click,
// the start and the end of a drag. It works beside a control on the same object (a seek bar's
// slider still moves and drags; the trigger hears the same press and release).
//
// It takes a kind of event only while something is bound to or listens for it: with nothing on
// the drag events a drag passes on to the scroll view around it, and with nothing on the press
// events a tap passes on to the button around it.
//
// The C++ members cannot share the handler methods' names; the scene knows them as
// "onPointerDown", "onPointerUp", "onPointerClick", "onBeginDrag" and "onEndDrag".

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"

namespace eng {

class EventTrigger : public Component,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler,
                     public DragHandler,
                     public PointerEventFilter {
    GLIMMORA_COMPONENT(EventTrigger)
public:
    ControlEvent<> pointerDown, pointerUp, pointerClick, beginDrag, endDrag;

    void onPointerDown(PointerEventData&) override { pointerDown.invoke(); }
    void onPointerUp(PointerEventData&) override { pointerUp.invoke(); }
    void onPointerClick(PointerEventData&) override { pointerClick.invoke(); }
    void onBeginDrag(PointerEventData&) override { beginDrag.invoke(); }
    void onDrag(PointerEventData&) override {}
    void onEndDrag(PointerEventData&) override { endDrag.invoke(); }
    bool wantsPointerEvents(PointerEventGroup group) const override;

    static void reflect(TypeBuilder<EventTrigger>& t) {
        t.field("onPointerDown", &EventTrigger::pointerDown)
            .field("onPointerUp", &EventTrigger::pointerUp)
            .field("onPointerClick", &EventTrigger::pointerClick)
            .field("onBeginDrag", &EventTrigger::beginDrag)
            .field("onEndDrag", &EventTrigger::endDrag);
    }
};

}  // namespace eng
