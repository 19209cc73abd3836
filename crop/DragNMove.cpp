#include "crop/DragNMove.h"

#include <algorithm>
#include <cmath>

void DragNMove::awake() {
    if (!movableUi) movableUi = eng::Ref<eng::RectTransform>(eng::RectTransform::of(gameObject()));
    if (!canvas) canvas = eng::Ref<eng::Canvas>(eng::Canvas::of(gameObject()));
}

void DragNMove::onDrag(eng::PointerEventData& e) {
    eng::RectTransform* rect = movableUi.get();
    if (!rect) return;
    const eng::Canvas* c = canvas.get();
    const float scale = c && c->scaleFactor() > 0 ? c->scaleFactor() : 1.0f;
    rect->setAnchoredPosition(rect->anchoredPosition + e.delta * (1.0f / scale));
}

void DragNMove::update() {
    eng::RectTransform* rect = movableUi.get();
    if (!rect || eng::Input::touchCount() != 2) return;
    t1 = eng::Input::getTouch(0);
    t2 = eng::Input::getTouch(1);
    const float d = std::hypot(t1.position.x - t2.position.x, t1.position.y - t2.position.y);
    eng::Vec3& scale = rect->gameObject()->transform.localScale;
    if (t1.phase == eng::TouchPhase::Began || t2.phase == eng::TouchPhase::Began) {
        initialFingersDistance = d;
        initialScale = scale;
    } else if ((t1.phase == eng::TouchPhase::Moved || t2.phase == eng::TouchPhase::Moved) &&
               initialFingersDistance > 0) {
        const float r = d / initialFingersDistance;
        const auto clamp = [](float v) { return std::clamp(v, kMinScale, kMaxScale); };
        scale = {clamp(initialScale.x * r), clamp(initialScale.y * r), clamp(initialScale.z * r)};
    }
}
