#pragma once
// The fixed first button of the lyrics picker: a tap switches the lyrics off by hiding the lyrics
// theme holder (its lyric block stops with it and no lyrics are shown). It counts as the user's
// lyrics pick: a lyrics theme still downloading is then not applied, and no lyrics tile shows
// chosen.

#include "editor/LyricsThemeManager.h"
#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"

class NoneTheme : public eng::Component, public eng::PointerClickHandler {
    GLIMMORA_COMPONENT(NoneTheme)
public:
    eng::Ref<eng::GameObject> appliedLyricsHolder;

    void onPointerClick(eng::PointerEventData&) override {
        // Without one set in the scene, the manager's holder.
        auto* manager = LyricsThemeManager::_instance.get();
        if (!appliedLyricsHolder && manager) appliedLyricsHolder = manager->appliedLyricsHolder;
        if (manager) {
            manager->notePick(true, nullptr);
            manager->noteApplied(true, nullptr);
        }
        if (auto* holder = appliedLyricsHolder.get()) holder->setActive(false);
    }
    static void reflect(eng::TypeBuilder<NoneTheme>& t) {
        t.field("appliedLyricsHolder", &NoneTheme::appliedLyricsHolder);
    }
};
