/*
 * Lays out an object's active children in a padded row or column. setChildren collects their
 * RectTransforms and runs setAlongAxis once for each axis over the same rectangle; each run writes
 * only that axis of the anchors, size and position. The JSON form of the padding is handled here
 * too.
 */
#include "engine/ui/LayoutGroup.h"

#include <vector>

namespace eng {

// Reads into a local value and assigns it last, so input that throws leaves `out` as it was.
// Unknown sides are errors, not ignored.
void FieldCodec<Padding>::read(Padding& out, const nlohmann::json& j, ReferenceResolver&) {
    if (!j.is_object()) throw FieldError(R"(expected {"left": .., "right": .., "top": .., "bottom": ..})");
    Padding p;
    for (auto& [key, value] : j.items()) {
        float* side = key == "left"     ? &p.left
                      : key == "right"  ? &p.right
                      : key == "top"    ? &p.top
                      : key == "bottom" ? &p.bottom
                                        : nullptr;
        if (!side) throw FieldError("unknown side '" + key + "' (one of: left, right, top, bottom)");
        if (!value.is_number()) throw FieldError("padding '" + key + "': expected a number");
        *side = value.get<float>();
    }
    out = p;
}

// Leaving out zero sides loses nothing, since read starts from zeros; padding that is 0 all round
// becomes an empty object.
OrderedJson FieldCodec<Padding>::write(const Padding& p, ReferenceWriter&) {
    OrderedJson out = OrderedJson::object();
    if (p.left != 0) out["left"] = writeFloat(p.left);
    if (p.right != 0) out["right"] = writeFloat(p.right);
    if (p.top != 0) out["top"] = writeFloat(p.top);
    if (p.bottom != 0) out["bottom"] = writeFloat(p.bottom);
    return out;
}

void LayoutGroup::setChildren() {
    GameObject* obj = gameObject();
    RectTransform* own = RectTransform::of(obj);
    if (!own) return;
    children_.clear();
    for (auto& child : obj->children())
        if (child->activeSelf())
            if (RectTransform* rt = RectTransform::of(child.get())) children_.push_back(rt);
    // setAlongAxis divides by the number of children, so an empty list must stop here.
    if (children_.empty()) return;
    const Rect area = own->rect();
    setAlongAxis(children_, 0, area);
    setAlongAxis(children_, 1, area);
}

// Axis 0 runs right from the left edge, axis 1 down from the top edge.
void LayoutGroup::setAlongAxis(const std::vector<RectTransform*>& children, int axis, const Rect& area) {
    const bool x = axis == 0;
    const float inner = x ? area.width - padding.left - padding.right : area.height - padding.top - padding.bottom;
    const float start = x ? padding.left : padding.top;
    const bool control = x ? childControlWidth : childControlHeight;
    const bool expand = x ? childForceExpandWidth : childForceExpandHeight;
    const int column = static_cast<int>(childAlignment) % 3, row = static_cast<int>(childAlignment) / 3;
    const float align = static_cast<float>(x ? column : row) / 2;  // 0 left / top, 0.5 middle, 1 right / bottom
    // True when this axis is the one the children follow: axis 0 for a row, axis 1 for a column.
    const bool alongRow = x != vertical_;
    const float n = static_cast<float>(children.size());

    // `pos` is the distance from the group's left or top edge to the child's nearest edge.
    auto place = [&](RectTransform& rt, float pos, float size) {
        if (x) {
            rt.anchorMin.x = rt.anchorMax.x = 0;
            rt.sizeDelta.x = size;
            rt.anchoredPosition.x = pos + size * rt.pivot.x;
        } else {
            rt.anchorMin.y = rt.anchorMax.y = 1;
            rt.sizeDelta.y = size;
            // Up is positive, so going down is negative: pos 10, size 40 and pivot 0.5 put the
            // pivot at -30.
            rt.anchoredPosition.y = -pos - size * (1 - rt.pivot.y);
        }
    };
    // Once pinned to the corner a child's size is its sizeDelta; taking that before the first
    // pass too means a child made to stretch (anchors apart) counts by its sizeDelta alone.
    auto ownSize = [&](const RectTransform& rt) { return x ? rt.sizeDelta.x : rt.sizeDelta.y; };

    // Across the row each child is placed on its own: a size of 40 in 100, centred, starts 30 in.
    // Control without expand keeps the child's size.
    if (!alongRow) {
        for (RectTransform* rt : children) {
            const float size = control && expand ? inner : ownSize(*rt);
            place(*rt, start + (inner - size) * align, size);
        }
        return;
    }
    if (control && expand) {
        // Gaps come off first: 320 with three children and spacing 10 gives 100 each, starting 110
        // apart.
        const float size = (inner - spacing * (n - 1)) / n;
        float pos = start;
        for (RectTransform* rt : children) {
            place(*rt, pos, size);
            pos += size + spacing;
        }
        return;
    }
    std::vector<float>& sizes = sizes_;
    sizes.clear();
    float total = spacing * (n - 1);
    for (RectTransform* rt : children) {
        sizes.push_back(ownSize(*rt));
        total += sizes.back();
    }
    const float spare = inner - total;
    // Children too big for the space get no extra and run on past the far edge from the start.
    // Otherwise, sizes 50 and 70 with spacing 20 in 300 leave 160, so each cell gains 80; centred,
    // the children start at 40 and 190.
    const float extraPerCell = expand && spare > 0 ? spare / n : 0;
    // Without expand the whole run shifts as one block by its share of the spare space.
    float pos = start + (!expand && spare > 0 ? spare * align : 0);
    for (std::size_t i = 0; i < children.size(); ++i) {
        place(*children[i], pos + extraPerCell * align, sizes[i]);
        pos += sizes[i] + extraPerCell + spacing;
    }
}

}  // namespace eng
