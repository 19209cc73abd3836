#include "engine/ui/Selectable.h"

namespace eng {

namespace {
Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

Color Selectable::currentTint() const {
    // Not isInteractable(): that is false while the component is disabled, and a disabled
    // control shows its graphic untinted.
    if (!interactable || !CanvasGroup::interactableAt(gameObject())) return disabledColor;
    return pressed_ ? pressedColor : normalColor;
}

void Selectable::updateTint() {
    Graphic* g = targetGraphic.get();
    if (g != tinted_.get()) {
        untint();  // the target changed: the old graphic gets its own colour back
        if (!g) return;
        tinted_ = Ref<Graphic>(g);
        ownColor_ = g->color;
    } else if (!g) {
        return;
    } else if (g->color != written_) {
        ownColor_ = g->color;  // set by other code since the last tint
    }
    written_ = ownColor_ * currentTint();
    g->color = written_;
}

void Selectable::untint() {
    if (Graphic* old = tinted_.get(); old && old->color == written_) old->color = ownColor_;
    tinted_.reset();
}

void Selectable::onPointerDown(PointerEventData&) {
    pressed_ = isInteractable();
    if (pressed_) updateTint();
}

void Selectable::onPointerUp(PointerEventData&) {
    if (!pressed_) return;
    pressed_ = false;
    updateTint();
}

void Selectable::onDisable() {
    pressed_ = false;
    untint();
}

}  // namespace eng
