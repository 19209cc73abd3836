/*
 * Turns a pointer position into a slider value, and the value into anchors for the fill and
 * handle. A press or drag goes through dragTo to set, which clamps, rounds, redraws and then
 * notifies, so listeners find the visuals up to date. SliderAxis takes care of direction, leaving
 * the rest to work with a share from 0 to 1.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace eng {

float SliderAxis::normalizedAt(const RectTransform& area, Vec2 screenPoint) const {
    const Rect r = area.rect();
    const Vec2 local = area.worldToLocal(screenPoint);
    float n =
        vertical() ? (r.height > 0 ? (local.y - r.y) / r.height : 0) : (r.width > 0 ? (local.x - r.x) / r.width : 0);
    n = std::clamp(n, 0.0f, 1.0f);
    return reversed() ? 1 - n : n;
}

void SliderAxis::setSpan(RectTransform& rt, float a, float b) const {
    // Mirroring also swaps the ends, so a stays the lower anchor: 0 to 0.3 becomes 0.7 to 1.
    if (reversed()) {
        const float ra = 1 - b, rb = 1 - a;
        a = ra;
        b = rb;
    }
    if (vertical())
        rt.setAnchors({0, a}, {1, b});
    else
        rt.setAnchors({a, 0}, {b, 1});
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::set(float v, bool notify) {
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    // Redraws even without a change, because the public limits or direction may have been altered,
    // but raises no event.
    if (v == value) {
        updateVisuals();
        return;
    }
    value = v;
    updateVisuals();
    if (notify) onValueChanged.invoke(value);
}

void Slider::updateVisuals() {
    const SliderAxis axis{direction};
    const float n = normalizedValue();
    if (RectTransform* fill = fillRect.get()) axis.setSpan(*fill, 0, n);
    // Both anchors meet at n, giving the handle a place and no stretch along the axis.
    if (RectTransform* handle = handleRect.get()) axis.setSpan(*handle, n, n);
}

RectTransform* Slider::area() const {
    for (RectTransform* rt : {handleRect.get(), fillRect.get()})
        if (rt) {
            if (RectTransform* parent = RectTransform::of(rt->gameObject()->parent())) return parent;
        }
    return RectTransform::of(gameObject());
}

void Slider::dragTo(Vec2 screenPoint) {
    if (!isInteractable()) return;
    if (RectTransform* a = area()) setNormalizedValue(SliderAxis{direction}.normalizedAt(*a, screenPoint));
}

void Slider::onPointerDown(PointerEventData& e) {
    Selectable::onPointerDown(e);
    dragTo(e.position);
}
void Slider::onDrag(PointerEventData& e) { dragTo(e.position); }

}  // namespace eng
