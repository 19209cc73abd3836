/*
 * Ties a template's name label to the editor: the stored name is read again on each enable, and a
 * tap on the label goes to the editor's EditText.
 */
#include "editor/AddingText.h"

#include "editor/VideoEditor.h"
#include "engine/GameObject.h"
#include "engine/StoredSettings.h"

void AddingText::awake() {
    auto* label = text.get();
    if (!label) return;
    if (!button) {
        auto* own = label->gameObject()->getComponent<eng::Button>();
        button = eng::Ref<eng::Button>(own ? own : label->gameObject()->addComponent<eng::Button>());
    }
    // The label itself must take the touch, since the button may have just been made on its
    // object.
    label->raycastTarget = true;
    clicks_ = button->onClick.addListener([this] { OnButtonClicked(); });
}

void AddingText::onEnable() {
    if (auto* label = text.get())
        label->text = eng::StoredSettings::getString(VideoEditor::kNameKey, VideoEditor::kNoName);
}

void AddingText::OnButtonClicked() {
    if (auto* editor = VideoEditor::instance()) editor->EditText();
}
