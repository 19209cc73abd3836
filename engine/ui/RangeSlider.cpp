/*
 * Maps pointer positions to a low and a high value and lays out the fill and both handles to
 * match. A press decides which part is held and stores the gap between the pointer's value and
 * that part's, which later drags subtract so that nothing jumps. Presses, drags and the public
 * setters all end in set(), which limits, rounds, orders and stores the pair, redraws and then
 * notifies.
 */
#include "engine/ui/RangeSlider.h"

#include <algorithm>
#include <cmath>

namespace eng {

float RangeSlider::normalized(float v) const {
    // An empty range would divide by zero. A reversed one works: from 10 down to 0, the value 4
    // gives (4 - 10) / (0 - 10) = 0.6.
    if (maxValue == minValue) return 0;
    return std::clamp((v - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void RangeSlider::set(float low, float high, bool notify) {
    // Sorted because std::clamp needs its lower bound first, while minValue may be the larger.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    low = std::clamp(low, lo, hi);
    high = std::clamp(high, lo, hi);
    if (wholeNumbers) {
        low = std::round(low);
        high = std::round(high);
    }
    if (low > high) {
        // The handle being dragged pushes the other one.
        if (state_ == RangeSliderPart::HighHandle)
            low = high;
        else
            high = low;
    }
    // An unchanged pair sends no event, but is still redrawn since the public limits or direction
    // may have changed.
    if (low == lowValue && high == highValue) {
        updateVisuals();
        return;
    }
    lowValue = low;
    highValue = high;
    updateVisuals();
    if (notify) onValueChanged.invoke(lowValue, highValue);
}

void RangeSlider::updateVisuals() {
    const SliderAxis axis{direction};
    const float a = normalized(lowValue), b = normalized(highValue);
    if (RectTransform* fill = fillRect.get()) axis.setSpan(*fill, a, b);
    if (RectTransform* h = lowHandleRect.get()) axis.setSpan(*h, a, a);
    if (RectTransform* h = highHandleRect.get()) axis.setSpan(*h, b, b);
}

// Measures against the parent of a handle or of the fill, because those rectangles themselves move
// with the values.
RectTransform* RangeSlider::area() const {
    for (RectTransform* rt : {lowHandleRect.get(), fillRect.get()})
        if (rt)
            if (RectTransform* parent = RectTransform::of(rt->gameObject()->parent())) return parent;
    return RectTransform::of(gameObject());
}

float RangeSlider::valueAt(Vec2 screenPoint) const {
    RectTransform* a = area();
    if (!a) return minValue;
    return minValue + (maxValue - minValue) * SliderAxis{direction}.normalizedAt(*a, screenPoint);
}

void RangeSlider::onPointerDown(PointerEventData& e) {
    Selectable::onPointerDown(e);
    if (!isInteractable()) return;
    const float v = valueAt(e.position);
    auto inside = [&](const Ref<RectTransform>& r) { return r && r->containsWorldPoint(e.position); };
    const bool onLow = inside(lowHandleRect), onHigh = inside(highHandleRect);
    if (onLow || onHigh) {
        // Overlapping handles: the one whose value is nearer wins; at equal values the high one,
        // so that a window pushed to the minimum can still open.
        const bool low = onLow && (!onHigh || std::abs(v - lowValue) < std::abs(v - highValue));
        state_ = low ? RangeSliderPart::LowHandle : RangeSliderPart::HighHandle;
        // Pressing at 23 on a handle whose value is 20 stores 3, so a drag to 33 sets 30.
        grabOffset_ = v - (low ? lowValue : highValue);
    } else if (inside(fillRect)) {
        state_ = RangeSliderPart::Bar;
        grabOffset_ = v - lowValue;
        barWidth_ = highValue - lowValue;
    } else {
        // state_ has to be chosen before set() runs, which reads it to decide which value yields.
        state_ = std::abs(v - lowValue) <= std::abs(v - highValue) ? RangeSliderPart::LowHandle
                                                                   : RangeSliderPart::HighHandle;
        grabOffset_ = 0;
        if (state_ == RangeSliderPart::LowHandle)
            set(v, highValue, true);
        else
            set(lowValue, v, true);
    }
}

void RangeSlider::onDrag(PointerEventData& e) {
    if (!isInteractable()) return;
    const float v = valueAt(e.position) - grabOffset_;
    switch (state_) {
    // A dragged handle stops at the other: with high at 6, a pointer value of 8 gives low 6.
    case RangeSliderPart::LowHandle: set(std::min(v, highValue), highValue, true); break;
    case RangeSliderPart::HighHandle: set(lowValue, std::max(v, lowValue), true); break;
    case RangeSliderPart::Bar: {
        const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
        // The bar stops whole at the end: in 0..10 with width 4, a v of 8 becomes low 6, high 10.
        const float low = std::clamp(v, lo, hi - barWidth_);
        set(low, low + barWidth_, true);
        break;
    }
    case RangeSliderPart::None: break;
    }
}

}  // namespace eng
