#pragma once
// The back button of a magic category's theme list: back from the list to the category selection.

#include "engine/GameObject.h"
#include "engine/Reflection.h"

class ThemeScrollerBack : public eng::Component {
    GLIMMORA_COMPONENT(ThemeScrollerBack)
public:
    eng::Ref<eng::GameObject> ownParent, themeButtonParent;

    void backBtnClick() {
        if (auto* o = ownParent.get()) o->setActive(true);
        if (auto* o = themeButtonParent.get()) o->setActive(false);
    }
    static void reflect(eng::TypeBuilder<ThemeScrollerBack>& t) {
        t.field("ownParent", &ThemeScrollerBack::ownParent)
            .field("themeButtonParent", &ThemeScrollerBack::themeButtonParent)
            .method("backBtnClick", &ThemeScrollerBack::backBtnClick);
    }
};
