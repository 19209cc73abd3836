#pragma once
// The name label of a template: `text` shows the name the user typed (the stored name, each time
// the label is enabled), `button` makes the label tappable (made on the label's object when it has
// none); a tap opens the editor's name popup.

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

class AddingText : public eng::Component {
    GLIMMORA_COMPONENT(AddingText)
public:
    eng::Ref<eng::Text> text;
    eng::Ref<eng::Button> button;

    void awake() override;
    void onEnable() override;
    void OnButtonClicked();

    static void reflect(eng::TypeBuilder<AddingText>& t) {
        t.field("text", &AddingText::text)
            .field("button", &AddingText::button)
            .method("OnButtonClicked", &AddingText::OnButtonClicked);
    }

private:
    eng::Subscription clicks_;
};
