#include "engine/ui/RectTransform.h"

#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"

namespace eng {

namespace {
Vec2 lerp(Vec2 a, Vec2 b, Vec2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

void layoutTree(GameObject& obj) {
    RectTransform* rt = nullptr;
    LayoutGroup* group = nullptr;
    for (auto& c : obj.components()) {
        if (c->isDestroyed()) continue;
        if (!rt) rt = dynamic_cast<RectTransform*>(c.get());
        if (!group && c->enabled()) group = dynamic_cast<LayoutGroup*>(c.get());
    }
    if (rt) rt->applyLayout();
    if (rt && group) group->setChildren();  // before the children are placed from their anchors
    for (auto& child : obj.children()) layoutTree(*child);
}
}  // namespace

Rect RectTransform::rectOf(const GameObject* obj) {
    if (!obj) return {};
    if (auto* rt = obj->getComponent<RectTransform>()) return rt->rect();
    return rectOf(obj->parent());
}

Rect RectTransform::rect() const {
    if (GameObject* obj = gameObject())
        if (auto* canvas = obj->getComponent<Canvas>(); canvas && !Canvas::of(obj->parent())) {
            // A root canvas is as large as the screen in its own units, even before its first layout.
            const float s = canvas->scaleFactor();
            const Vec2 size = canvas->screenSize() * (1 / s);
            return {-size.x / 2, -size.y / 2, size.x, size.y};
        }
    const Rect parentRect = rectOf(gameObject() ? gameObject()->parent() : nullptr);
    const Vec2 size{parentRect.width * (anchorMax.x - anchorMin.x) + sizeDelta.x,
                    parentRect.height * (anchorMax.y - anchorMin.y) + sizeDelta.y};
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::anchorReference() const {
    const Rect p = rectOf(gameObject() ? gameObject()->parent() : nullptr);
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
    GameObject* obj = gameObject();
    if (!obj) return;
    if (auto* canvas = obj->getComponent<Canvas>(); canvas && !Canvas::of(obj->parent())) {
        canvas->place();
        placed_ = true;
        lastPlaced_ = {obj->transform.localPosition.x, obj->transform.localPosition.y};
        return;
    }
    Vec3& lp = obj->transform.localPosition;
    if (placed_ && (lp.x != lastPlaced_.x || lp.y != lastPlaced_.y))
        anchoredPosition = Vec2{lp.x, lp.y} - anchorReference();  // moved through its transform
    const Vec2 p = anchorReference() + anchoredPosition;
    lp.x = p.x;
    lp.y = p.y;
    lastPlaced_ = p;
    placed_ = true;
}

void RectTransform::applyLayoutRecursive() {
    if (GameObject* obj = gameObject()) layoutTree(*obj);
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
    for (auto& child : scene.hiddenRoot()->children()) layoutTree(*child);
}

}  // namespace eng
