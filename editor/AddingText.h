#pragma once
// The name label of a template: `text` shows the name the user typed, `button` makes the label
// tappable (made on the label's object when it has none).

#include "engine/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

class AddingText : public eng::Component {
    GLIMMORA_COMPONENT(AddingText)
public:
    eng::Ref<eng::Text> text;
    eng::Ref<eng::Button> button;

    static void reflect(eng::TypeBuilder<AddingText>& t) {
        t.field("text", &AddingText::text).field("button", &AddingText::button);
    }
};
