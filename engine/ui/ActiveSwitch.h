#pragma once
// Shows or hides an object from a control event: a popup's close button binds hide(), a menu
// entry binds show(). target unset: this component's own object.

#include "engine/Reflection.h"

namespace eng {

class ActiveSwitch : public Component {
    GLIMMORA_COMPONENT(ActiveSwitch)
public:
    Ref<GameObject> target;

    void show() { setShown(true); }
    void hide() { setShown(false); }
    void toggle() {
        if (GameObject* t = object()) t->setActive(!t->activeSelf());
    }
    void setShown(bool on) {
        if (GameObject* t = object()) t->setActive(on);
    }

    static void reflect(TypeBuilder<ActiveSwitch>& t) {
        t.field("target", &ActiveSwitch::target)
            .method("show", &ActiveSwitch::show)
            .method("hide", &ActiveSwitch::hide)
            .method("toggle", &ActiveSwitch::toggle)
            .method("setShown", &ActiveSwitch::setShown);
    }

private:
    GameObject* object() const { return target ? target.get() : gameObject(); }
};

}  // namespace eng
