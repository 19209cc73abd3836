#pragma once
// A transition button: a tap applies its transition (the photo layer's clip
// `trnasitionAnimationName` with its mask `texture`); while shown, its preview (a small copy of
// the photo layer, `filterCheck`) shows the user's photos in turn and runs the same clip in step
// with the editor's photo layer. Its toggle colours the name label when on.

#include <memory>
#include <string>

#include "editor/FilterCheckScript.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiFieldCodecs.h"

class TransitionEffect : public eng::Component, public eng::PointerClickHandler {
    GLIMMORA_COMPONENT(TransitionEffect)
public:
    std::string trnasitionAnimationName;
    bool isReverse = false;
    eng::Ref<FilterCheckScript> filterCheck;
    std::shared_ptr<eng::Texture2D> texture;
    eng::Ref<eng::Text> transitionNameColor;
    eng::Ref<eng::Toggle> theToggle;
    eng::Color selectColor{1, 1, 1, 1};
    int imgCounter = 0;
    float timer = 0;

    void onPointerClick(eng::PointerEventData&) override;
    void onChangeToggleValue();
    void onEnable() override;
    void onDisable() override;

    static void reflect(eng::TypeBuilder<TransitionEffect>& t) {
        t.field("trnasitionAnimationName", &TransitionEffect::trnasitionAnimationName)
            .field("isReverse", &TransitionEffect::isReverse)
            .field("filterCheck", &TransitionEffect::filterCheck)
            .field("texture", &TransitionEffect::texture)
            .field("transitionNameColor", &TransitionEffect::transitionNameColor)
            .field("theToggle", &TransitionEffect::theToggle)
            .field("selectColor", &TransitionEffect::selectColor)
            .method("onChangeToggleValue", &TransitionEffect::onChangeToggleValue);
    }

private:
    void replay();
};
