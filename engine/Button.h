#pragma once
// A button: a control whose click calls the methods bound to onClick.

#include "engine/Reflection.h"

namespace eng {

class Button : public Component {
    GLIMMORA_COMPONENT(Button)
public:
    bool interactable = true;
    ControlEvent<> onClick;

    // A tap that reaches the button; ignored while it is not interactable or not shown.
    void click() {
        if (interactable && isActiveAndEnabled()) onClick.invoke();
    }

    static void reflect(TypeBuilder<Button>& t) {
        t.field("interactable", &Button::interactable).field("onClick", &Button::onClick).method("click", &Button::click);
    }
};

}  // namespace eng
