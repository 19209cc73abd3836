#pragma once
// A UI object's rectangle, placed relative to its parent's: two anchors (fractions of the parent's
// rectangle), a pivot (the fraction of its own rectangle that is its origin), an anchored position
// (the pivot's offset from the anchors' point) and a size difference (its size minus the span
// between the anchors, so that stretched objects keep margins). The rectangle drives the object's
// transform.localPosition (x, y); rotation and scale stay in the transform. The default fills the parent.
//
// The layout pass (RectTransform::layout) places every UI object once per frame, parents before
// children; a layout group (LayoutGroup.h) sets its children's rectangles right after its own
// object is placed. A direct
// write to transform.localPosition (or GameObject::setParent keeping the world placement) is
// taken over as a new anchored position at the next pass, so both ways of moving an object agree.

#include <array>

#include "engine/Math.h"
#include "engine/Reflection.h"

namespace eng {

class Scene;
class Canvas;

// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform final : public Component {
    GLIMMORA_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0, 0};
    Vec2 anchorMax{1, 1};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{};

    // The rectangle in the object's own space (the pivot is the origin).
    Rect rect() const;
    Vec2 size() const { return rect().size(); }
    // Lower-left and upper-right corners relative to the anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;

    // Setters apply at once to this object and its subtree (no wait for the next pass).
    void setAnchoredPosition(Vec2 p);
    void setSizeDelta(Vec2 s);
    void setAnchors(Vec2 min, Vec2 max);
    void setPivot(Vec2 p);
    void setOffsetMin(Vec2 o);
    void setOffsetMax(Vec2 o);
    // Sets the size in the object's own units whatever the anchors are.
    void setSize(Vec2 size);
    // Common placements.
    void fillParent(Vec2 insetMin = {}, Vec2 insetMax = {});
    void centerIn(Vec2 size, Vec2 offset = {});

    // Re-parents; with keepWorldPlacement the rectangle keeps its place and size on screen.
    void setParent(GameObject* parent, bool keepWorldPlacement);

    // Corners in world (screen pixel) space: lower-left, upper-left, upper-right, lower-right.
    std::array<Vec2, 4> worldCorners() const;
    // A world point in this object's own space, and whether it lies inside rect().
    Vec2 worldToLocal(Vec2 world) const;
    bool containsWorldPoint(Vec2 world) const { return rect().contains(worldToLocal(world)); }

    // Places this object (and its subtree) from its anchors now.
    void applyLayout();
    void applyLayoutRecursive();

    // The rectangle an object offers its children: its own rect; a canvas's; for a plain
    // object, its parent's (a plain object passes the rectangle through); zero at the top.
    static Rect rectOf(const GameObject* obj);
    static RectTransform* of(const GameObject* obj) { return obj ? obj->getComponent<RectTransform>() : nullptr; }

    // The frame's layout pass over the whole scene.
    static void layout(Scene& scene);

    static void reflect(TypeBuilder<RectTransform>& t) {
        t.field("anchorMin", &RectTransform::anchorMin)
            .field("anchorMax", &RectTransform::anchorMax)
            .field("pivot", &RectTransform::pivot)
            .field("anchoredPosition", &RectTransform::anchoredPosition)
            .field("sizeDelta", &RectTransform::sizeDelta);
    }

    // The layout pass's steps, given the rectangle the parent offers and the canvas that makes
    // this object a root canvas (null when it is not one): rect() and applyLayout() without
    // looking either up.
    Rect rectIn(const Rect& parent, const Canvas* root) const;
    void placeIn(const Rect& parent, Canvas* root);

private:
    Vec2 anchorReference() const;  // where the pivot sits when anchoredPosition is zero
    Vec2 anchorReferenceIn(const Rect& parent) const;
    Rect parentRect() const;
    Canvas* rootCanvas() const;
    bool placed_ = false;
    Vec2 lastPlaced_{};
};

}  // namespace eng
