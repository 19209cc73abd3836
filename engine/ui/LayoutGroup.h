#pragma once
// Rows and columns: a layout group places its object's active children one after another,
// left to right (HorizontalLayoutGroup) or top to bottom (VerticalLayoutGroup), inside its
// rectangle less the padding, with spacing between them. It runs in the layout pass right after
// its own object is placed, so the children are placed from it in the same pass.
//
// A child's own size (its sizeDelta, which is its size once pinned) stands in for a preferred
// size. Along each axis:
//  - childControl + childForceExpand: the group sizes the child: along the row the children
//    share the space equally, across it the child fills it;
//  - otherwise the child keeps its size; with childForceExpand along the row the spare space is
//    shared out into equal cells and the child sits in its cell by childAlignment.
// What is left over is placed by childAlignment (UpperLeft: the children gather top left).
// Children are pinned to the group's upper-left corner (anchors there); their pivots stay.

#include "engine/Reflection.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace eng {

// Space kept free inside the group's edges. Scene form: {"left": 8, "right": 8, "top": 4, "bottom": 4}
// (missing sides are 0).
struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

template <>
struct FieldCodec<Padding> {
    static void read(Padding& out, const nlohmann::json& j, ReferenceResolver&);
    static OrderedJson write(const Padding& p, ReferenceWriter&);  // only the sides that are not 0
    static void copy(Padding& dst, const Padding& src, const CloneMap&) { dst = src; }
};

class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = true, childControlHeight = true;
    bool childForceExpandWidth = true, childForceExpandHeight = true;

    // Places the active children from this object's rectangle now.
    void setChildren();

protected:
    explicit LayoutGroup(bool vertical) : vertical_(vertical) {}

    template <class T>
    static void reflectLayoutGroup(TypeBuilder<T>& t) {
        t.field("padding", static_cast<Padding T::*>(&LayoutGroup::padding))
            .field("spacing", static_cast<float T::*>(&LayoutGroup::spacing))
            .field("childAlignment", static_cast<TextAnchor T::*>(&LayoutGroup::childAlignment))
            .field("childControlWidth", static_cast<bool T::*>(&LayoutGroup::childControlWidth))
            .field("childControlHeight", static_cast<bool T::*>(&LayoutGroup::childControlHeight))
            .field("childForceExpandWidth", static_cast<bool T::*>(&LayoutGroup::childForceExpandWidth))
            .field("childForceExpandHeight", static_cast<bool T::*>(&LayoutGroup::childForceExpandHeight));
    }

private:
    void setAlongAxis(const std::vector<RectTransform*>& children, int axis, const Rect& area);
    bool vertical_;
    // Scratch lists kept between layout passes, so a still frame allocates nothing.
    std::vector<RectTransform*> children_;
    std::vector<float> sizes_;
};

class HorizontalLayoutGroup final : public LayoutGroup {
    GLIMMORA_COMPONENT(HorizontalLayoutGroup)
public:
    HorizontalLayoutGroup() : LayoutGroup(false) {}
    static void reflect(TypeBuilder<HorizontalLayoutGroup>& t) { reflectLayoutGroup(t); }
};

class VerticalLayoutGroup final : public LayoutGroup {
    GLIMMORA_COMPONENT(VerticalLayoutGroup)
public:
    VerticalLayoutGroup() : LayoutGroup(true) {}
    static void reflect(TypeBuilder<VerticalLayoutGroup>& t) { reflectLayoutGroup(t); }
};

}  // namespace eng
