#pragma once
// A slider: a value between minValue and maxValue, shown by the fill rectangle's share and the
// handle's place; a press or drag along the slider's area sets it. The area is the handle's
// parent rectangle (or the fill's parent when there is no handle).

#include <array>

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiFieldCodecs.h"

namespace eng {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
inline constexpr std::array<const char*, 4> SliderDirectionNames{"LeftToRight", "RightToLeft", "BottomToTop",
                                                                 "TopToBottom"};
template <>
struct FieldCodec<SliderDirection> : NamedEnumCodec<SliderDirection, SliderDirectionNames> {};

// Shared by the slider and the range slider: where a value sits along an area.
struct SliderAxis {
    SliderDirection direction = SliderDirection::LeftToRight;
    bool vertical() const {
        return direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    }
    bool reversed() const {
        return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    }
    // 0..1 along the area for a screen point.
    float normalizedAt(const RectTransform& area, Vec2 screenPoint) const;
    // Puts a rectangle's anchors from a to b (0..1) along the axis, filling the other axis.
    void setSpan(RectTransform& rt, float a, float b) const;
};

class Slider : public Selectable, public DragHandler {
    GLIMMORA_COMPONENT(Slider)
public:
    float minValue = 0, maxValue = 1, value = 0;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect, handleRect;
    ControlEvent<float> onValueChanged;

    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float normalizedValue() const;
    void setNormalizedValue(float n) { setValue(minValue + (maxValue - minValue) * n); }
    void updateVisuals();

    void start() override { updateVisuals(); }
    void onPointerDown(PointerEventData& e) override;
    void onBeginDrag(PointerEventData&) override {}
    void onDrag(PointerEventData& e) override;
    void onEndDrag(PointerEventData&) override {}

    static void reflect(TypeBuilder<Slider>& t) {
        reflectSelectable(t);
        t.field("minValue", &Slider::minValue)
            .field("maxValue", &Slider::maxValue)
            .field("value", &Slider::value)
            .field("wholeNumbers", &Slider::wholeNumbers)
            .field("direction", &Slider::direction)
            .field("fillRect", &Slider::fillRect)
            .field("handleRect", &Slider::handleRect)
            .field("onValueChanged", &Slider::onValueChanged)
            .method("setValue", &Slider::setValue);
    }

private:
    void set(float v, bool notify);
    void dragTo(Vec2 screenPoint);
    RectTransform* area() const;
};

}  // namespace eng
