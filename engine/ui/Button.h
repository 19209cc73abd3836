#pragma once
// A button: a control whose click (a tap that starts and ends on it) calls the methods bound to
// onClick.

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/Selectable.h"

namespace eng {

class Button : public Selectable, public PointerClickHandler {
    GLIMMORA_COMPONENT(Button)
public:
    ControlEvent<> onClick;

    // A tap that reaches the button; ignored while it is not interactable or not shown.
    void click() {
        if (isInteractable()) onClick.invoke();
    }
    void onPointerClick(PointerEventData&) override { click(); }

    static void reflect(TypeBuilder<Button>& t) {
        reflectSelectable(t);
        t.field("onClick", &Button::onClick).method("click", &Button::click);
    }
};

}  // namespace eng
