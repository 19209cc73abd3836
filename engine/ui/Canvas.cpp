/*
 * Fits a UI tree to the screen and answers what its parent chain imposes on an object. Canvas
 * derives one scale from the screen size and writes it, with a centred rectangle, into its own
 * object. CanvasGroup and Mask hold no combined state: each query walks up the parents again, so a
 * changed group counts at the next call.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/Screen.h"
#include "engine/ui/RectTransform.h"

namespace eng {

float Canvas::scaleFactor() const {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // A scale of 1 keeps log2 away from zero and gives place() a divisor that is not zero.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
    // For a 1440 × 1280 screen and a 720 × 1280 reference the logs are 1 and 0; a match of 0.5
    // gives 2^0.5, about 1.41.
    const float logW = std::log2(w / referenceResolution.x), logH = std::log2(h / referenceResolution.y);
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logW + (logH - logW) * m);
}

Vec2 Canvas::screenSize() const { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

void Canvas::place() {
    GameObject* obj = gameObject();
    if (!obj) return;
    const float s = scaleFactor();
    const Vec2 screen = screenSize();
    obj->transform.localPosition = {screen.x / 2, screen.y / 2, 0};
    obj->transform.localRotation = 0;
    obj->transform.localScale = {s, s, 1};
    if (auto* rt = obj->getComponent<RectTransform>()) {
        rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
        rt->anchoredPosition = {};
        // Own units times s come back to the full screen in pixels.
        rt->sizeDelta = {screen.x / s, screen.y / s};
    }
}

Canvas* Canvas::of(const GameObject* obj) {
    for (; obj; obj = obj->parent())
        if (auto* c = obj->getComponent<Canvas>()) return c;
    return nullptr;
}

float CanvasGroup::alphaOf(const GameObject* obj) {
    float a = 1;
    for (; obj; obj = obj->parent())
        if (auto* g = obj->getComponent<CanvasGroup>(); g && g->enabled()) a *= g->alpha;
    return a;
}

bool CanvasGroup::interactableAt(const GameObject* obj) {
    for (; obj; obj = obj->parent())
        if (auto* g = obj->getComponent<CanvasGroup>(); g && g->enabled() && !g->interactable) return false;
    return true;
}

bool CanvasGroup::blocksRaycastsAt(const GameObject* obj) {
    for (; obj; obj = obj->parent())
        if (auto* g = obj->getComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts) return false;
    return true;
}

bool Mask::passes(const GameObject* obj, Vec2 worldPoint) {
    // Starts at the parent, so a mask does not clip its own object here.
    for (const GameObject* o = obj ? obj->parent() : nullptr; o; o = o->parent()) {
        auto* m = o->getComponent<Mask>();
        if (!m || !m->enabled()) continue;
        if (auto* rt = o->getComponent<RectTransform>(); rt && !rt->containsWorldPoint(worldPoint)) return false;
    }
    return true;
}

}  // namespace eng
