#pragma once
// A scroll view: dragging moves its content inside the viewport; on release the content glides
// on (inertia, slowing by decelerationRate per second) and, with Elastic movement, springs back
// inside the bounds (elasticity: seconds to settle); Clamped stops at the bounds; Unrestricted
// has none. The mouse wheel scrolls by scrollSensitivity units per step. onValueChanged carries
// the normalised position (0..1 on each axis; vertical 1 is the top).

#include <array>

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiFieldCodecs.h"
#include "engine/ui/ValueEvent.h"

namespace eng {

enum class MovementType { Unrestricted, Elastic, Clamped };
inline constexpr std::array<const char*, 3> MovementTypeNames{"Unrestricted", "Elastic", "Clamped"};
template <>
struct FieldCodec<MovementType> : NamedEnumCodec<MovementType, MovementTypeNames> {};

class ScrollRect : public Component, public DragHandler, public ScrollHandler {
    GLIMMORA_COMPONENT(ScrollRect)
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // unset: this object's rectangle
    bool horizontal = true, vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 60;
    ValueEvent<Vec2> onValueChanged;

    Vec2 velocity{};

    Vec2 normalizedPosition();
    void setNormalizedPosition(Vec2 p);
    float verticalNormalizedPosition() { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float v);
    float horizontalNormalizedPosition() { return normalizedPosition().x; }
    void setHorizontalNormalizedPosition(float v);
    void stopMovement() { velocity = {}; }
    bool isDragging() const { return dragging_; }

    void onInitializePotentialDrag(PointerEventData&) override { velocity = {}; }
    void onBeginDrag(PointerEventData& e) override;
    void onDrag(PointerEventData& e) override;
    void onEndDrag(PointerEventData&) override { dragging_ = false; }
    void onScroll(PointerEventData& e) override;
    void onDisable() override {
        dragging_ = false;
        velocity = {};
    }
    void lateUpdate() override;

    static void reflect(TypeBuilder<ScrollRect>& t) {
        t.field("content", &ScrollRect::content)
            .field("viewport", &ScrollRect::viewport)
            .field("horizontal", &ScrollRect::horizontal)
            .field("vertical", &ScrollRect::vertical)
            .field("movementType", &ScrollRect::movementType)
            .field("elasticity", &ScrollRect::elasticity)
            .field("inertia", &ScrollRect::inertia)
            .field("decelerationRate", &ScrollRect::decelerationRate)
            .field("scrollSensitivity", &ScrollRect::scrollSensitivity)
            .field("onValueChanged", &ScrollRect::onValueChanged)
            .method("stopMovement", &ScrollRect::stopMovement)
            .method("setVerticalNormalizedPosition", &ScrollRect::setVerticalNormalizedPosition)
            .method("setHorizontalNormalizedPosition", &ScrollRect::setHorizontalNormalizedPosition);
    }

private:
    RectTransform* viewRect() const;
    void updateBounds();
    Vec2 calculateOffset(Vec2 delta) const;
    void setContentAnchoredPosition(Vec2 p);
    Vec2 localPointer(Vec2 screen) const;

    bool dragging_ = false;
    Vec2 pointerStartLocal_{}, contentStartPosition_{};
    Rect viewBounds_{}, contentBounds_{};
    Rect prevViewBounds_{}, prevContentBounds_{};
    Vec2 prevPosition_{};
    bool hasPrev_ = false;
};

}  // namespace eng
