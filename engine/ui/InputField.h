#pragma once
// A one-line text input field. A press on it selects it (keyboard focus): typed text goes in at
// the caret, Backspace/Delete remove a character, Left/Right/Home/End move the caret, Enter
// submits. A press elsewhere deselects it. Its label (textComponent) shows the text with a caret
// while focused; placeholder is shown while the text is empty.
//
// Events: onValueChanged (every change, also when code sets the text), onSelect, onDeselect and
// onEndEdit (when focus leaves), onSubmit (Enter); each carries the text.

#include <array>
#include <string>

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiFieldCodecs.h"

namespace eng {

enum class InputContentType { Standard, Integer, Decimal, Email, Password };
inline constexpr std::array<const char*, 5> InputContentTypeNames{"Standard", "Integer", "Decimal", "Email",
                                                                  "Password"};
template <>
struct FieldCodec<InputContentType> : NamedEnumCodec<InputContentType, InputContentTypeNames> {};

class InputField : public Selectable, public PointerDownHandler, public SelectHandler, public TextInputHandler {
    GLIMMORA_COMPONENT(InputField)
public:
    std::string text;
    Ref<Text> textComponent;
    Ref<GameObject> placeholder;
    int characterLimit = 0;  // characters, 0: no limit
    InputContentType contentType = InputContentType::Standard;
    ControlEvent<std::string> onValueChanged, onEndEdit, onSelect, onDeselect, onSubmit;

    // By value: bindable methods take their string argument as a copy.
    void setText(std::string t) { replace(t, true); }
    void setTextWithoutNotify(std::string t) { replace(t, false); }
    bool isFocused() const { return focused_; }
    std::size_t caretPosition() const { return caret_; }  // byte offset into text
    // Takes or drops keyboard focus as a press would.
    void activateInputField();
    void deactivateInputField();

    void Start() override { refreshLabel(); }
    void Update() override;
    void OnDisable() override;
    void onPointerDown(PointerEventData&) override {}
    void onSelected() override;
    void onDeselected() override;
    void onTextInput(const std::string& utf8) override;
    void onKey(Key key) override;

    static void reflect(TypeBuilder<InputField>& t) {
        reflectSelectable(t);
        t.field("text", &InputField::text)
            .field("textComponent", &InputField::textComponent)
            .field("placeholder", &InputField::placeholder)
            .field("characterLimit", &InputField::characterLimit)
            .field("contentType", &InputField::contentType)
            .field("onValueChanged", &InputField::onValueChanged)
            .field("onEndEdit", &InputField::onEndEdit)
            .field("onSelect", &InputField::onSelect)
            .field("onDeselect", &InputField::onDeselect)
            .field("onSubmit", &InputField::onSubmit)
            .method("setText", &InputField::setText)
            .method("activateInputField", &InputField::activateInputField)
            .method("deactivateInputField", &InputField::deactivateInputField);
    }

private:
    void replace(const std::string& t, bool notify);
    bool accepts(char32_t c, std::size_t at) const;
    void refreshLabel();

    bool focused_ = false;
    std::size_t caret_ = 0;
    bool caretShown_ = false;
    std::string shown_;  // what the label was last given
};

}  // namespace eng
