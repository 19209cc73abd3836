#pragma once
// Opens a popup from a control event: shows it at full scale and puts its blurred backdrop
// behind it.

#include "chrome/Popup.h"
#include "engine/GameObject.h"
#include "engine/Reflection.h"

class PopupOpener : public eng::Component {
    GLIMMORA_COMPONENT(PopupOpener)
public:
    eng::Ref<eng::GameObject> popupPrefab;

    void OpenWindow() {
        eng::GameObject* p = popupPrefab.get();
        if (!p) return;
        p->setActive(true);
        p->transform.localScale = {1, 1, 1};
        if (Popup* popup = p->getComponent<Popup>()) popup->AddBackground();
    }

    static void reflect(eng::TypeBuilder<PopupOpener>& t) {
        t.field("popupPrefab", &PopupOpener::popupPrefab).method("OpenWindow", &PopupOpener::OpenWindow);
    }
};
