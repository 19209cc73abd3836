#include "engine/ui/RectTransform.h"

#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"

namespace eng {

namespace {
Vec2 lerp(Vec2 a, Vec2 b, Vec2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

// One walk places a subtree, parents before children. Each object gets the rectangle its parent
// offers (RectTransform::rectOf of the parent) and whether a canvas sits above it from the walk,
// instead of looking both up through its ancestors again: a deep tree costs one step an object.
void layoutTree(GameObject& obj, const Rect& offered, bool underCanvas) {
    RectTransform* rt = nullptr;
    LayoutGroup* group = nullptr;
    Canvas* canvas = nullptr;
    for (auto& c : obj.components()) {
        if (c->isDestroyed()) continue;
        Component* component = c.get();
        if (auto* r = GameObject::as<RectTransform>(component)) {
            if (!rt) rt = r;
        } else if (auto* k = GameObject::as<Canvas>(component)) {
            if (!canvas) canvas = k;
        } else if (!group && c->enabled()) {
            // The two kinds of group by their type records: a dynamic_cast to their base would
            // compare type names for every other component of the tree, every pass.
            if (auto* row = GameObject::as<HorizontalLayoutGroup>(component))
                group = row;
            else if (auto* column = GameObject::as<VerticalLayoutGroup>(component))
                group = column;
        }
    }
    Rect own = offered;
    if (rt) {
        rt->placeIn(offered, canvas && !underCanvas ? canvas : nullptr);
        own = rt->rectIn(offered, canvas && !underCanvas ? canvas : nullptr);
    }
    if (rt && group) {
        group->setChildren();  // before the children are placed from their anchors
        own = rt->rectIn(offered, canvas && !underCanvas ? canvas : nullptr);
    }
    for (auto& child : obj.children()) layoutTree(*child, own, underCanvas || canvas);
}
}  // namespace

Rect RectTransform::rectOf(const GameObject* obj) {
    if (!obj) return {};
    if (auto* rt = obj->getComponent<RectTransform>()) return rt->rect();
    return rectOf(obj->parent());
}

// The canvas that makes this object a root canvas (one with no canvas above it), or null.
Canvas* RectTransform::rootCanvas() const {
    GameObject* obj = gameObject();
    if (!obj) return nullptr;
    auto* canvas = obj->getComponent<Canvas>();
    return canvas && !Canvas::of(obj->parent()) ? canvas : nullptr;
}

Rect RectTransform::parentRect() const { return rectOf(gameObject() ? gameObject()->parent() : nullptr); }

Rect RectTransform::rect() const { return rectIn(parentRect(), rootCanvas()); }

Rect RectTransform::rectIn(const Rect& parent, const Canvas* root) const {
    if (root) {
        // A root canvas is as large as the screen in its own units, even before its first layout.
        const float s = root->scaleFactor();
        const Vec2 size = root->screenSize() * (1 / s);
        return {-size.x / 2, -size.y / 2, size.x, size.y};
    }
    const Vec2 size{parent.width * (anchorMax.x - anchorMin.x) + sizeDelta.x,
                    parent.height * (anchorMax.y - anchorMin.y) + sizeDelta.y};
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::anchorReference() const { return anchorReferenceIn(parentRect()); }

Vec2 RectTransform::anchorReferenceIn(const Rect& p) const {
    const Vec2 anchorAtPivot = lerp(anchorMin, anchorMax, pivot);
    return p.min() + mul(p.size(), anchorAtPivot);
}

Vec2 RectTransform::offsetMin() const { return anchoredPosition - mul(sizeDelta, pivot); }
Vec2 RectTransform::offsetMax() const { return anchoredPosition + mul(sizeDelta, Vec2{1 - pivot.x, 1 - pivot.y}); }

void RectTransform::setOffsetMin(Vec2 o) {
    const Vec2 change = o - offsetMin();
    sizeDelta = sizeDelta - change;
    anchoredPosition = anchoredPosition + mul(change, Vec2{1 - pivot.x, 1 - pivot.y});
    applyLayoutRecursive();
}

void RectTransform::setOffsetMax(Vec2 o) {
    const Vec2 change = o - offsetMax();
    sizeDelta = sizeDelta + change;
    anchoredPosition = anchoredPosition + mul(change, pivot);
    applyLayoutRecursive();
}

void RectTransform::setAnchoredPosition(Vec2 p) {
    anchoredPosition = p;
    applyLayout();
}

void RectTransform::setSizeDelta(Vec2 s) {
    sizeDelta = s;
    applyLayoutRecursive();
}

void RectTransform::setAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
    applyLayoutRecursive();
}

void RectTransform::setPivot(Vec2 p) {
    pivot = p;
    applyLayoutRecursive();
}

void RectTransform::setSize(Vec2 size) {
    const Rect p = rectOf(gameObject() ? gameObject()->parent() : nullptr);
    sizeDelta = {size.x - p.width * (anchorMax.x - anchorMin.x), size.y - p.height * (anchorMax.y - anchorMin.y)};
    applyLayoutRecursive();
}

void RectTransform::fillParent(Vec2 insetMin, Vec2 insetMax) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    sizeDelta = {-(insetMin.x + insetMax.x), -(insetMin.y + insetMax.y)};
    anchoredPosition = {(insetMin.x - insetMax.x) / 2, (insetMin.y - insetMax.y) / 2};
    applyLayoutRecursive();
}

void RectTransform::centerIn(Vec2 size, Vec2 offset) {
    anchorMin = anchorMax = pivot = {0.5f, 0.5f};
    sizeDelta = size;
    anchoredPosition = offset;
    applyLayoutRecursive();
}

void RectTransform::setParent(GameObject* parent, bool keepWorldPlacement) {
    GameObject* obj = gameObject();
    if (!obj) return;
    if (!keepWorldPlacement) {
        obj->setParent(parent, false);
        applyLayoutRecursive();
        return;
    }
    applyLayout();
    const Vec2 oldSize = size();
    obj->setParent(parent, true);
    // GameObject::setParent kept the world matrix, so the same size in local units keeps the
    // rectangle's size on screen; its position is taken over below.
    const Rect p = rectOf(parent);
    sizeDelta = {oldSize.x - p.width * (anchorMax.x - anchorMin.x), oldSize.y - p.height * (anchorMax.y - anchorMin.y)};
    const Vec3 lp = obj->transform.localPosition;
    anchoredPosition = Vec2{lp.x, lp.y} - anchorReference();
    placed_ = false;
    applyLayoutRecursive();
}

void RectTransform::applyLayout() {
    if (!gameObject()) return;
    placeIn(parentRect(), rootCanvas());
}

void RectTransform::placeIn(const Rect& parent, Canvas* root) {
    GameObject* obj = gameObject();
    if (!obj) return;
    if (root) {
        root->place();
        placed_ = true;
        lastPlaced_ = {obj->transform.localPosition.x, obj->transform.localPosition.y};
        return;
    }
    Vec3& lp = obj->transform.localPosition;
    const Vec2 reference = anchorReferenceIn(parent);
    if (placed_ && (lp.x != lastPlaced_.x || lp.y != lastPlaced_.y))
        anchoredPosition = Vec2{lp.x, lp.y} - reference;  // moved through its transform
    const Vec2 p = reference + anchoredPosition;
    lp.x = p.x;
    lp.y = p.y;
    lastPlaced_ = p;
    placed_ = true;
}

void RectTransform::applyLayoutRecursive() {
    GameObject* obj = gameObject();
    if (!obj) return;
    layoutTree(*obj, rectOf(obj->parent()), Canvas::of(obj->parent()) != nullptr);
}

std::array<Vec2, 4> RectTransform::worldCorners() const {
    const Rect r = rect();
    const Affine2D m = gameObject() ? gameObject()->worldMatrix() : Affine2D{};
    auto at = [&](float x, float y) {
        const Vec3 w = m.apply({x, y, 0});
        return Vec2{w.x, w.y};
    };
    return {at(r.xMin(), r.yMin()), at(r.xMin(), r.yMax()), at(r.xMax(), r.yMax()), at(r.xMax(), r.yMin())};
}

Vec2 RectTransform::worldToLocal(Vec2 world) const {
    const Affine2D m = gameObject() ? gameObject()->worldMatrix() : Affine2D{};
    const Vec3 l = m.inverse().apply({world.x, world.y, 0});
    return {l.x, l.y};
}

void RectTransform::layout(Scene& scene) {
    for (auto& child : scene.hiddenRoot()->children()) layoutTree(*child, Rect{}, false);
}

}  // namespace eng
