/*
 * Turns the platform's toasts into a countdown: the subscription made in awake calls show, which
 * fills the label and sets remaining_, and update runs that down on unscaled time until the panel
 * is hidden.
 */
#include "engine/ui/ToastOverlay.h"

#include <algorithm>

#include "engine/Time.h"
#include "platform/Toast.h"

namespace eng {

void ToastOverlay::awake() {
    if (GameObject* p = panel.get()) p->setActive(false);
    Ref<ToastOverlay> self(this);
    shown_ = platform::Toast::subscribe([self](const platform::Toast::Shown& t) {
        if (ToastOverlay* overlay = self.get()) overlay->show(t.text, t.longDuration);
    });
}

void ToastOverlay::onDestroy() { shown_.reset(); }

void ToastOverlay::show(const std::string& text, bool longDuration) {
    if (Text* l = label.get()) l->text = text;
    remaining_ = longDuration ? LongSeconds : ShortSeconds;
    if (GameObject* p = panel.get()) {
        p->setActive(true);
        if (auto* g = p->getComponent<CanvasGroup>()) g->alpha = 1;
    }
}

void ToastOverlay::update() {
    if (remaining_ <= 0) return;
    remaining_ -= Time::unscaledDeltaTime();
    GameObject* p = panel.get();
    if (!p) return;
    // The clamp holds alpha at 1 until FadeSeconds are left; with 0.125 s left it is 0.5.
    if (auto* g = p->getComponent<CanvasGroup>())
        g->alpha = static_cast<float>(std::clamp(remaining_ / FadeSeconds, 0.0, 1.0));
    if (remaining_ <= 0) p->setActive(false);
}

}  // namespace eng
