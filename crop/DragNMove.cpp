#include "crop/DragNMove.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"
#include "engine/ui/EventSystem.h"

void DragNMove::awake() {
    if (!movableUi) movableUi = eng::Ref<eng::RectTransform>(eng::RectTransform::of(gameObject()));
    if (!canvas) canvas = eng::Ref<eng::Canvas>(eng::Canvas::of(gameObject()));
}

void DragNMove::onBeginDrag(eng::PointerEventData& e) {
    eng::RectTransform* rect = movableUi.get();
    if (!rect) return;
    const eng::Vec2 before = e.position - e.delta - e.pressPosition;
    rect->setAnchoredPosition(rect->anchoredPosition + screenToParentUnits(before));
}

void DragNMove::onDrag(eng::PointerEventData& e) {
    eng::RectTransform* rect = movableUi.get();
    if (!rect) return;
    rect->setAnchoredPosition(rect->anchoredPosition + screenToParentUnits(e.delta));
}

eng::Vec2 DragNMove::screenToParentUnits(eng::Vec2 delta) const {
    const eng::RectTransform* rect = movableUi.get();
    const eng::GameObject* parent = rect ? rect->gameObject()->parent() : nullptr;
    if (parent) {
        // The element's position is in its parent's units: undo every scale (and turn) between
        // the screen and the parent: the canvas's scale factor and those of the objects between
        // it and the element (a template stage shown smaller in the editor).
        const eng::Affine2D m = parent->worldMatrix();
        if (const float det = m.a * m.d - m.b * m.c; std::isfinite(det) && std::abs(det) > 1e-12f) {
            const eng::Affine2D inverse = m.inverse();
            return {inverse.a * delta.x + inverse.c * delta.y, inverse.b * delta.x + inverse.d * delta.y};
        }
    }
    const eng::Canvas* c = canvas.get();
    const float scale = c && c->scaleFactor() > 0 ? c->scaleFactor() : 1.0f;
    return delta * (1.0f / scale);
}

namespace {
// Whether a tap at the screen point would reach the element or a part of it.
bool reaches(const eng::GameObject& element, eng::Vec2 point) {
    auto* events = eng::EventSystem::current();
    auto* scene = element.scene();
    if (!events || !scene) return false;
    // The hit may be a nested child, so the walk goes up through its parents until it meets the
    // element or runs out.
    for (const eng::GameObject* hit = events->raycast(*scene, point); hit; hit = hit->parent())
        if (hit == &element) return true;
    return false;
}
}  // namespace

void DragNMove::update() {
    eng::RectTransform* rect = movableUi.get();
    if (!rect || eng::Input::touchCount() != 2) return;
    t1 = eng::Input::getTouch(0);
    t2 = eng::Input::getTouch(1);
    const float d = std::hypot(t1.position.x - t2.position.x, t1.position.y - t2.position.y);
    eng::Vec3& scale = rect->gameObject()->transform.localScale;
    if (t1.phase == eng::TouchPhase::Began || t2.phase == eng::TouchPhase::Began) {
        // Decided only when a finger lands; later moves reuse this answer even if the fingers
        // slide off the element.
        pinching = reaches(*rect->gameObject(), t1.position) || reaches(*rect->gameObject(), t2.position);
        initialFingersDistance = d;
        initialScale = scale;
    } else if ((t1.phase == eng::TouchPhase::Moved || t2.phase == eng::TouchPhase::Moved) && pinching &&
               initialFingersDistance > 0) {
        // The ratio is taken against the pinch's start, not the last frame, so errors do not add
        // up. Fingers going from 200 to 300 pixels apart give 1.5, and a starting scale of 2.5 is
        // held at 3.
        const float r = d / initialFingersDistance;
        const auto clamp = [](float v) { return std::clamp(v, kMinScale, kMaxScale); };
        scale = {clamp(initialScale.x * r), clamp(initialScale.y * r), clamp(initialScale.z * r)};
    }
}
