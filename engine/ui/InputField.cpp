/*
 * Edits a line of UTF-8 text at a caret held as a byte offset, which the keys move by whole
 * characters. Typing, keys and the setters change the text or caret and then call refreshLabel,
 * which updates placeholder and label, restarts the blink and has the bar placed again. lateUpdate
 * repeats updateCaret for blinking and for a label rectangle that changed. Focus goes through the
 * current EventSystem if there is one, otherwise straight to onSelected and onDeselected.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextMetrics.h"

namespace eng {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t characterCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += isContinuation(c) ? 0 : 1;
    return n;
}

// Steps back over continuation bytes to a character's first byte: in "aé" (3 bytes) offset 3 gives
// 1, not 2.
std::size_t previousBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && isContinuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

std::size_t nextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The code point starting at s[i] and its length in bytes (invalid bytes count as one).
std::pair<char32_t, std::size_t> decode(const std::string& s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string counts as one byte, so the loop below cannot
    // read past it.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9, "é".
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, len};
}

}  // namespace

// Text set from code is cut to characterLimit but does not pass through accepts(), which filters
// typed characters.
void InputField::replace(const std::string& t, bool notify) {
    std::string value = t;
    if (characterLimit > 0 && characterCount(value) > static_cast<std::size_t>(characterLimit)) {
        std::size_t end = 0;
        // Walks whole characters to find the cut: "héllo" with a limit of 2 is cut at byte 3,
        // leaving "hé".
        for (int k = 0; k < characterLimit; ++k) end = nextBoundary(value, end);
        value.resize(end);
    }
    // Compared before the move below empties value. The caret goes to the end even when the text
    // is the same.
    const bool changed = value != text;
    text = std::move(value);
    caret_ = text.size();
    refreshLabel();
    if (changed && notify) onValueChanged.invoke(text);
}

// `at` is the byte offset where the character would land. Control characters, line breaks and tabs
// included, are refused for every content type; a minus sign in a number must land at offset 0.
bool InputField::accepts(char32_t c, std::size_t at) const {
    if (c < 0x20 || c == 0x7F) return false;
    switch (contentType) {
    case InputContentType::Integer:
        return (c >= '0' && c <= '9') || (c == '-' && at == 0 && text.find('-') == std::string::npos);
    case InputContentType::Decimal:
        return (c >= '0' && c <= '9') || (c == '-' && at == 0 && text.find('-') == std::string::npos) ||
               (c == '.' && text.find('.') == std::string::npos);
    case InputContentType::Email: return c != ' ';
    default: return true;
    }
}

// Gathers the accepted characters first and inserts them in one go, so a call raises
// onValueChanged at most once.
void InputField::onTextInput(const std::string& utf8) {
    if (!focused_ || !isInteractable()) return;
    std::string added;
    for (std::size_t i = 0; i < utf8.size();) {
        auto [cp, len] = decode(utf8, i);
        if (characterLimit > 0 &&
            characterCount(text) + characterCount(added) >= static_cast<std::size_t>(characterLimit))
            break;
        // The offset counts what is already gathered, so in "-5" typed at the start the digit is
        // tested at 1. A refused character is skipped and the rest still goes in.
        if (accepts(cp, caret_ + added.size())) added.append(utf8, i, len);
        i += len;
    }
    if (added.empty()) return;
    text.insert(caret_, added);
    caret_ += added.size();
    refreshLabel();
    onValueChanged.invoke(text);
}

// Caret moves refresh the label without raising onValueChanged, and so do nothing for its
// listeners; Backspace at the start and Delete at the end change nothing.
void InputField::onKey(Key key) {
    if (!focused_ || !isInteractable()) return;
    switch (key) {
    case Key::Backspace:
        if (caret_ > 0) {
            const std::size_t from = previousBoundary(text, caret_);
            text.erase(from, caret_ - from);
            caret_ = from;
            refreshLabel();
            onValueChanged.invoke(text);
        }
        break;
    case Key::Delete:
        if (caret_ < text.size()) {
            text.erase(caret_, nextBoundary(text, caret_) - caret_);
            refreshLabel();
            onValueChanged.invoke(text);
        }
        break;
    case Key::Left:
        caret_ = previousBoundary(text, caret_);
        refreshLabel();
        break;
    case Key::Right:
        caret_ = nextBoundary(text, caret_);
        refreshLabel();
        break;
    case Key::Home:
        caret_ = 0;
        refreshLabel();
        break;
    case Key::End:
        caret_ = text.size();
        refreshLabel();
        break;
    case Key::Enter:
        // Submitting comes before focus is dropped, so onSubmit listeners run ahead of the
        // onEndEdit that leaving focus raises.
        onSubmit.invoke(text);
        deactivateInputField();
        break;
    default: break;
    }
}

void InputField::activateInputField() {
    if (!isInteractable()) return;
    if (auto* es = EventSystem::current(); es && gameObject())
        es->setSelected(gameObject());
    else
        onSelected();
}

void InputField::deactivateInputField() {
    if (!focused_) return;
    // The shared selection is cleared only while it is this object; if it has already moved on,
    // the field drops its own focus and leaves the new selection alone.
    if (auto* es = EventSystem::current(); es && es->selected() == gameObject())
        es->setSelected(nullptr);
    else
        onDeselected();
}

void InputField::onSelected() {
    if (focused_ || !isInteractable()) return;
    // Set before refreshLabel, whose updateCaret shows the bar only for a focused field.
    focused_ = true;
    caret_ = text.size();
    refreshLabel();
    onSelect.invoke(text);
}

void InputField::onDeselected() {
    if (!focused_) return;
    // Cleared before the events, so a listener that calls deactivateInputField returns at once
    // instead of raising them again.
    focused_ = false;
    refreshLabel();
    onEndEdit.invoke(text);
    onDeselect.invoke(text);
}

void InputField::onDisable() {
    Selectable::onDisable();
    deactivateInputField();
    // Also covers a field without a label, where refreshLabel returns before it reaches
    // updateCaret.
    if (GameObject* c = caretObject_.get()) c->setActive(false);
}

void InputField::lateUpdate() {
    Selectable::lateUpdate();
    updateCaret();
}

void InputField::refreshLabel() {
    if (GameObject* p = placeholder.get(); p && p->activeSelf() != text.empty()) p->setActive(text.empty());
    blinkStart_ = Time::unscaledTime();  // the caret shows at once after every change
    // Without this mark updateCaret would leave the bar where it is as long as the label's
    // rectangle stays the same.
    caretDirty_ = true;
    Text* label = textComponent.get();
    if (!label) return;
    std::string shown = contentType == InputContentType::Password ? std::string(characterCount(text), '*') : text;
    if (shown != label->text) label->text = std::move(shown);
    updateCaret();
}

// The bar is on for the first half of each period: at 0.85 blinks per second that is about 0.59 s
// of 1.18 s. The early return also keeps a rate of 0 out of the division.
bool InputField::blinkOn() const {
    if (caretBlinkRate <= 0) return true;
    const double period = 1.0 / caretBlinkRate;
    return std::fmod(Time::unscaledTime() - blinkStart_, period) < period / 2;
}

// Reuses the remembered bar only while it is still a child of this label. With `make` false the
// result can be null.
GameObject* InputField::findOrMakeCaret(Text& label, bool make) {
    if (GameObject* c = caretObject_.get(); c && c->parent() == label.gameObject()) return c;
    // A copied field brings its caret along: take that one rather than making a second.
    GameObject* labelObj = label.gameObject();
    GameObject* c = nullptr;
    for (auto& child : labelObj->children())
        if (child->name == "Caret" && child->getComponent<Image>() && child->getComponent<RectTransform>())
            c = child.get();
    if (!c && make && scene()) {
        c = scene()->createObject("Caret", labelObj);
        auto* rt = c->addComponent<RectTransform>();
        // Anchors and pivot at the lower-left corner make the anchored position an offset from
        // that corner, which updateCaret relies on.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        // The bar must not catch presses meant for the field.
        c->addComponent<Image>()->raycastTarget = false;
    }
    caretObject_ = Ref<GameObject>(c);
    return c;
}

void InputField::updateCaret() {
    Text* label = textComponent.get();
    const bool show = focused_ && label && blinkOn();
    // Passing `show` as `make` delays creating the bar until it is first needed; without a label
    // the remembered bar is fetched just to hide it.
    GameObject* caret = label ? findOrMakeCaret(*label, show) : caretObject_.get();
    if (!caret) return;
    if (caret->activeSelf() != show) caret->setActive(show);
    if (!show) return;
    if (auto* bar = caret->getComponent<Image>()) bar->color = label->color;

    const Rect r = RectTransform::rectOf(label->gameObject());
    // Measuring text is skipped on frames where neither the text, the caret nor the rectangle
    // changed.
    if (!caretDirty_ && r == caretPlacedIn_) return;
    caretDirty_ = false;
    caretPlacedIn_ = r;
    // The insertion point in the label's text (the password form shows one '*' a character).
    const std::string& shown = label->text;
    // In password form the byte offset becomes a character count: after "né" caret_ is 3 but the
    // bar belongs after 2 stars.
    const std::size_t at = std::min(
        shown.size(), contentType == InputContentType::Password ? characterCount(text.substr(0, caret_)) : caret_);
    const TextExtent before = TextMetrics::measure(*label, std::string_view(shown).substr(0, at));
    // Alignment values run row by row, three to a row: 5 is column 2 (right), row 1 (middle).
    const int column = static_cast<int>(label->alignment) % 3, row = static_cast<int>(label->alignment) / 3;
    float lineStart = r.xMin();
    if (column != 0) {
        // Alignment leaves trailing spaces out, as the text layout does.
        const std::size_t end = shown.find_last_not_of(' ');
        const float width =
            TextMetrics::measure(*label, std::string_view(shown).substr(0, end == std::string::npos ? 0 : end + 1))
                .width;
        lineStart = column == 1 ? r.center().x - width / 2 : r.xMax() - width;
    }
    // With nothing before the caret the measured height can be 0, so the font size stands in.
    const float height = before.height > 0 ? before.height : label->fontSize;
    // The inner max keeps the upper bound from falling below the lower one in a label narrower
    // than the bar, which std::clamp does not allow.
    const float x = std::clamp(lineStart + before.width, r.xMin(), std::max(r.xMin(), r.xMax() - caretWidth));
    const float y = row == 0 ? r.yMax() - height : row == 1 ? r.center().y - height / 2 : r.yMin();
    auto* rt = caret->getComponent<RectTransform>();
    rt->sizeDelta = {caretWidth, height};
    rt->setAnchoredPosition({x - r.xMin(), y - r.yMin()});
}

}  // namespace eng
