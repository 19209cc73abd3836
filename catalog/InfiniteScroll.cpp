/*
 * Wraps the children of a scroll view's content so that a fixed set of them seems endless. Drag
 * and wheel events only record the direction in positiveDrag; the moving is done when the view
 * reports a changed value, which leads through OnViewScroll to wrap. There the child at the front
 * of the movement is tested by ReachedThreshold and, once far enough out, placed beside the child
 * at the other end. Sizes and axis come from ScrollContent.
 */
#include "catalog/InfiniteScroll.h"

#include <spdlog/spdlog.h>

#include "engine/GameObject.h"

void InfiniteScroll::start() {
    scrollRect = eng::Ref<eng::ScrollRect>(getComponent<eng::ScrollRect>());
    auto* content = scrollContent.get();
    if (auto* view = scrollRect.get(); view && content) {
        // Horizontal() is worked out in ScrollContent::start, so a horizontal list gets its axis
        // here only if that has run before.
        view->vertical = content->Vertical();
        view->horizontal = content->Horizontal();
        view->movementType = eng::MovementType::Unrestricted;
        scrolled_ = view->onValueChanged.addListener([this](eng::Vec2) { OnViewScroll(); });
    }
}

void InfiniteScroll::onDrag(eng::PointerEventData& e) {
    if (auto* content = scrollContent.get()) {
        if (content->Vertical())
            positiveDrag = e.position.y > lastDragPosition.y;
        else if (content->Horizontal())
            positiveDrag = e.position.x > lastDragPosition.x;
    }
    // Stored after the comparison, so the next event is measured from this one and not from where
    // the drag began.
    lastDragPosition = e.position;
}

void InfiniteScroll::onScroll(eng::PointerEventData& e) {
    if (auto* content = scrollContent.get())
        positiveDrag = content->Vertical() ? e.scrollDelta.y > 0 : e.scrollDelta.y < 0;
}

void InfiniteScroll::OnViewScroll() {
    if (auto* content = scrollContent.get()) wrap(content->Vertical());
}

// scrollContent must be set; OnViewScroll checks it before calling wrap. With the view at y 0,
// height 400, child height 100 and threshold 20, a child moving up passes when its y exceeds 270
// (y - 50 > 220).
bool InfiniteScroll::ReachedThreshold(const eng::GameObject& child) const {
    const ScrollContent& c = *scrollContent;
    const eng::Vec3 p = gameObject()->worldPosition(), at = child.worldPosition();
    if (c.Vertical())
        return positiveDrag ? at.y - c.ChildHeight() / 2 > p.y + c.Height() / 2 + outOfBoundsThreshold
                            : at.y + c.ChildHeight() / 2 < p.y - c.Height() / 2 - outOfBoundsThreshold;
    return positiveDrag ? at.x - c.ChildWidth() / 2 > p.x + c.Width() / 2 + outOfBoundsThreshold
                        : at.x + c.ChildWidth() / 2 < p.x - c.Width() / 2 - outOfBoundsThreshold;
}

void InfiniteScroll::wrap(bool vertical) {
    ScrollContent& c = *scrollContent;
    eng::GameObject* content = c.gameObject();
    if (content->childCount() == 0) return;
    // Children run from the low end to the high end, so moving in the positive direction the last
    // child goes out first.
    eng::GameObject* leading = positiveDrag ? content->child(content->childCount() - 1) : content->child(0);
    if (!ReachedThreshold(*leading)) {
        spdlog::debug("Didn't reach threshhold");
        return;
    }
    spdlog::debug("Reach threshold");
    eng::GameObject* trailing = positiveDrag ? content->child(0) : content->child(content->childCount() - 1);
    const eng::Vec3 t = trailing->worldPosition();
    const float size = vertical ? c.ChildHeight() : c.ChildWidth();
    const float shift = positiveDrag ? -1.5f * size + c.ItemSpacing() : 1.5f * size - c.ItemSpacing();
    leading->setWorldPosition(vertical ? eng::Vec3{t.x, t.y + shift, 0} : eng::Vec3{t.x + shift, t.y, 0});
    // Sibling order has to follow the positions, as the next wrap finds both ends by index.
    leading->setSiblingIndex(trailing->siblingIndex());
}
