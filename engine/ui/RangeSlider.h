#pragma once
// A two-handled range slider: a low and a high value between minValue and maxValue. A press on
// a handle drags that handle, on the bar between them drags both (keeping the width), and
// elsewhere moves the nearer handle there. interactionState tells which part is being dragged.
// onValueChanged carries both values.

#include <array>

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/ValueEvent.h"

namespace eng {

enum class RangeSliderPart { None, LowHandle, HighHandle, Bar };

class RangeSlider : public Selectable, public DragHandler {
    GLIMMORA_COMPONENT(RangeSlider)
public:
    float minValue = 0, maxValue = 1;
    float lowValue = 0, highValue = 1;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect, lowHandleRect, highHandleRect;
    ValueEvent<float, float> onValueChanged;

    RangeSliderPart interactionState() const { return state_; }
    void setValues(float low, float high) { set(low, high, true); }
    void setValuesWithoutNotify(float low, float high) { set(low, high, false); }
    void setLowValue(float v) { set(v, highValue, true); }
    void setHighValue(float v) { set(lowValue, v, true); }
    void updateVisuals();

    void start() override { updateVisuals(); }
    void onPointerDown(PointerEventData& e) override;
    void onPointerUp(PointerEventData& e) override {
        Selectable::onPointerUp(e);
        state_ = RangeSliderPart::None;
    }
    void onBeginDrag(PointerEventData&) override {}
    void onDrag(PointerEventData& e) override;
    void onEndDrag(PointerEventData&) override { state_ = RangeSliderPart::None; }

    static void reflect(TypeBuilder<RangeSlider>& t) {
        reflectSelectable(t);
        t.field("minValue", &RangeSlider::minValue)
            .field("maxValue", &RangeSlider::maxValue)
            .field("lowValue", &RangeSlider::lowValue)
            .field("highValue", &RangeSlider::highValue)
            .field("wholeNumbers", &RangeSlider::wholeNumbers)
            .field("direction", &RangeSlider::direction)
            .field("fillRect", &RangeSlider::fillRect)
            .field("lowHandleRect", &RangeSlider::lowHandleRect)
            .field("highHandleRect", &RangeSlider::highHandleRect)
            .field("onValueChanged", &RangeSlider::onValueChanged)
            .method("setLowValue", &RangeSlider::setLowValue)
            .method("setHighValue", &RangeSlider::setHighValue);
    }

private:
    void set(float low, float high, bool notify);
    float valueAt(Vec2 screenPoint) const;
    float normalized(float v) const;
    RectTransform* area() const;

    RangeSliderPart state_ = RangeSliderPart::None;
    float grabOffset_ = 0;  // value under the pointer minus the dragged part's value
    float barWidth_ = 0;
};

}  // namespace eng
