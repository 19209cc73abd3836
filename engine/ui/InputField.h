#pragma once
// A one-line text input field. A press on it selects it (keyboard focus): typed text goes in at
// the caret, Backspace/Delete remove a character, Left/Right/Home/End move the caret, Enter
// submits. A press elsewhere deselects it. Its label (textComponent) shows the text; while
// focused a caret, a thin bar in the label's colour, blinks at the insertion point (on the
// unscaled clock, visible again after each edit). placeholder is shown while the text is empty.
// The caret is a child object "Caret" of the label, made on first focus; it stays inside the
// label's rectangle (a text longer than the field is not scrolled).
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

class InputField : public Selectable, public SelectHandler, public TextInputHandler {
    GLIMMORA_COMPONENT(InputField)
public:
    std::string text;
    Ref<Text> textComponent;
    Ref<GameObject> placeholder;
    int characterLimit = 0;        // characters, 0: no limit
    float caretWidth = 2;          // the label's units
    float caretBlinkRate = 0.85f;  // blinks per second; 0: steady
    InputContentType contentType = InputContentType::Standard;
    ControlEvent<std::string> onValueChanged, onEndEdit, onSelect, onDeselect, onSubmit;

    // By value: bindable methods take their string argument as a copy.
    void setText(std::string t) { replace(t, true); }
    void setTextWithoutNotify(std::string t) { replace(t, false); }
    bool isFocused() const { return focused_; }
    std::size_t caretPosition() const { return caret_; }  // byte offset into text
    // The caret bar (nullptr before the first focus) and whether it shows now.
    GameObject* caretObject() const { return caretObject_.get(); }
    bool caretVisible() const { return caretObject_ && caretObject_->activeSelf(); }
    // Takes or drops keyboard focus as a press would.
    void activateInputField();
    void deactivateInputField();

    void start() override { refreshLabel(); }
    void lateUpdate() override;
    void onDisable() override;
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
            .field("caretWidth", &InputField::caretWidth)
            .field("caretBlinkRate", &InputField::caretBlinkRate)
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
    bool blinkOn() const;
    void updateCaret();
    GameObject* findOrMakeCaret(Text& label, bool make);

    bool focused_ = false;
    std::size_t caret_ = 0;
    double blinkStart_ = 0;
    Ref<GameObject> caretObject_;
    bool caretDirty_ = true;  // text or caret moved since the bar was placed
    Rect caretPlacedIn_{};    // the label rectangle it was placed in
};

}  // namespace eng
