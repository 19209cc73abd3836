/*
 * Moves a content rectangle within a viewport by drag, wheel, momentum and code, and handles its
 * edges according to movementType. Both rectangles are kept in the viewport's own space:
 * updateBounds() measures them, calculateOffset() gives the correction a proposed move needs, and
 * setContentAnchoredPosition() applies the move and measures again. calculateOffset() reads the
 * stored bounds, so they must be fresh when it is called. Pointer handlers move the content at
 * once; lateUpdate() adds spring and inertia, samples the drag speed and reports changes.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Time.h"

namespace eng {

namespace {

// Axis 0 is x and 1 is y, which lets the code below treat both directions in one loop.
float get(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void put(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }
float minOf(const Rect& r, int axis) { return axis == 0 ? r.xMin() : r.yMin(); }
float maxOf(const Rect& r, int axis) { return axis == 0 ? r.xMax() : r.yMax(); }
float sizeOf(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

// How far content dragged past its bounds appears to move: less and less the further it goes.
float rubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    // Grows towards viewSize without reaching it: 100 past the edge of a 200 view gives about 43.
    // The sign follows the overshoot.
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards target (the usual game-engine smooth damp).
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step went past the target: from 0 towards 10, an out of 10.4 is set to 10 and
    // the velocity becomes zero, so the spring does not swing back.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

}  // namespace

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return RectTransform::of(gameObject());
}

Vec2 ScrollRect::localPointer(Vec2 screen) const {
    RectTransform* v = viewRect();
    return v ? v->worldToLocal(screen) : screen;
}

void ScrollRect::updateBounds() {
    RectTransform* view = viewRect();
    RectTransform* c = content.get();
    if (!view || !c) return;
    viewBounds_ = view->rect();
    // The content's corners in the viewport's space.
    const Affine2D toView = view->gameObject()->worldMatrix().inverse() * c->gameObject()->worldMatrix();
    const Rect r = c->rect();
    // Starts inside out so that the first corner sets all four limits. All corners are needed
    // because the content may be rotated or scaled against the viewport.
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (Vec2 corner : {r.min(), r.max(), Vec2{r.xMin(), r.yMax()}, Vec2{r.xMax(), r.yMin()}}) {
        const Vec3 p = toView.apply({corner.x, corner.y, 0});
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    Rect b{x0, y0, x1 - x0, y1 - y0};
    // Content smaller than the view counts as the view's size, placed by its pivot.
    const Vec2 excess = viewBounds_.size() - b.size();
    if (excess.x > 0) {
        b.x -= excess.x * c->pivot.x;
        b.width = viewBounds_.width;
    }
    if (excess.y > 0) {
        // Content 100 high in a 300 view has an excess of 200. With its pivot at the top, the box
        // reaches 200 further down, so content hanging from the top edge counts as filling the
        // view and needs no correction.
        b.y -= excess.y * c->pivot.y;
        b.height = viewBounds_.height;
    }
    contentBounds_ = b;
}

Vec2 ScrollRect::calculateOffset(Vec2 delta) const {
    Vec2 offset{};
    if (movementType == MovementType::Unrestricted) return offset;
    for (int axis = 0; axis < 2; ++axis) {
        // A locked axis reports no correction, even if its content is out of bounds.
        if (!(axis == 0 ? horizontal : vertical)) continue;
        const float lo = minOf(contentBounds_, axis) + get(delta, axis),
                    hi = maxOf(contentBounds_, axis) + get(delta, axis);
        // View 0..300, content -50..550 and a delta of 80 give lo = 30, a gap at the lower edge,
        // so the correction is -30. A gap at the upper edge gives a positive one.
        const float minOffset = minOf(viewBounds_, axis) - lo, maxOffset = maxOf(viewBounds_, axis) - hi;
        if (minOffset < -0.001f)
            put(offset, axis, minOffset);
        else if (maxOffset > 0.001f)
            put(offset, axis, maxOffset);
    }
    return offset;
}

void ScrollRect::setContentAnchoredPosition(Vec2 p) {
    RectTransform* c = content.get();
    if (!c) return;
    // Locked axes keep their present coordinate, whatever the caller worked out.
    if (!horizontal) p.x = c->anchoredPosition.x;
    if (!vertical) p.y = c->anchoredPosition.y;
    if (p == c->anchoredPosition) return;
    c->setAnchoredPosition(p);
    // Keeps the stored bounds in step with the new position for the next calculateOffset().
    updateBounds();
}

void ScrollRect::onBeginDrag(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    updateBounds();
    // From where the finger went down, so the content stays under it (not behind it by the
    // drag threshold).
    pointerStartLocal_ = localPointer(e.pressPosition);
    // Drags are measured from this fixed start rather than added up, so edge corrections do not
    // accumulate.
    contentStartPosition_ = content->anchoredPosition;
    dragging_ = true;
}

void ScrollRect::onDrag(PointerEventData& e) {
    if (!dragging_ || !isActiveAndEnabled() || !content) return;
    updateBounds();
    const Vec2 pointerDelta = localPointer(e.position) - pointerStartLocal_;
    Vec2 position = contentStartPosition_ + pointerDelta;
    // The stored bounds describe the content where it is now, so the proposal is passed as a
    // difference from that position.
    const Vec2 offset = calculateOffset(position - content->anchoredPosition);
    position = position + offset;
    // The correction has put the content exactly on the edge; this lets part of the overshoot back
    // in. In a 300 view, a pointer 30 too far shows as about 15.6.
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0) position.x -= rubberDelta(offset.x, viewBounds_.width);
        if (offset.y != 0) position.y -= rubberDelta(offset.y, viewBounds_.height);
    }
    setContentAnchoredPosition(position);
}

void ScrollRect::onScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    updateBounds();
    Vec2 delta = e.scrollDelta;
    // A wheel turned up shows what is above: the content moves down.
    delta.y = -delta.y;
    // With one free axis the stronger wheel direction drives it, so a sideways wheel also scrolls
    // a vertical list.
    if (vertical && !horizontal) {
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vec2 position = content->anchoredPosition + delta * scrollSensitivity;
    // Elastic content may overshoot here; lateUpdate() springs it back.
    if (movementType == MovementType::Clamped)
        position = position + calculateOffset(position - content->anchoredPosition);
    setContentAnchoredPosition(position);
}

void ScrollRect::lateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    updateBounds();
    const float dt = static_cast<float>(Time::unscaledDeltaTime());
    // A zero delta asks how far the content is out of bounds already.
    const Vec2 offset = calculateOffset({});
    if (!dragging_ && dt > 0 && (offset.x != 0 || offset.y != 0 || velocity.x != 0 || velocity.y != 0)) {
        Vec2 position = c->anchoredPosition;
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == MovementType::Elastic && get(offset, axis) != 0) {
                float speed = get(velocity, axis);
                put(position, axis,
                    smoothDamp(get(c->anchoredPosition, axis), get(c->anchoredPosition, axis) + get(offset, axis),
                               speed, elasticity, dt));
                // Speeds below one unit a second are dropped, so the movement ends instead of
                // creeping on.
                if (std::abs(speed) < 1) speed = 0;
                put(velocity, axis, speed);
            } else if (inertia) {
                // decelerationRate is the share of speed left after one second, whatever the frame
                // rate: at 0.25, half remains after 0.5 s, in one step or many.
                float v = get(velocity, axis) * std::pow(decelerationRate, dt);
                if (std::abs(v) < 1) v = 0;
                put(velocity, axis, v);
                put(position, axis, get(position, axis) + v * dt);
            } else {
                put(velocity, axis, 0);
            }
        }
        if (movementType == MovementType::Clamped)
            position = position + calculateOffset(position - c->anchoredPosition);
        setContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0) {
        // Must run before prevPosition_ is updated below, as it needs the previous position. The
        // result is the speed inertia continues with after release.
        const Vec2 newVelocity = (c->anchoredPosition - prevPosition_) * (1 / dt);
        // Blends in a share of the new speed, 0.2 for a 0.02 s frame, so one uneven frame does not
        // decide the throw.
        const float t = std::min(1.0f, dt * 10);
        velocity = velocity + (newVelocity - velocity) * t;
    }
    if (!hasPrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
        c->anchoredPosition != prevPosition_) {
        // The first pass only records a starting state. Later ones store the new state before
        // invoking, so a listener that moves the content causes another event next frame.
        const bool first = !hasPrev_;
        prevViewBounds_ = viewBounds_;
        prevContentBounds_ = contentBounds_;
        prevPosition_ = c->anchoredPosition;
        hasPrev_ = true;
        if (!first) onValueChanged.invoke(normalizedPosition());
    }
}

Vec2 ScrollRect::normalizedPosition() {
    updateBounds();
    Vec2 out{};
    for (int axis = 0; axis < 2; ++axis) {
        const float content = sizeOf(contentBounds_, axis), view = sizeOf(viewBounds_, axis);
        // Nothing is hidden, so dividing by the difference is avoided and the answer is just 0 or
        // 1.
        if (content <= view + 0.001f)
            put(out, axis, minOf(viewBounds_, axis) > minOf(contentBounds_, axis) + 0.001f ? 1.0f : 0.0f);
        else
            put(out, axis, (minOf(viewBounds_, axis) - minOf(contentBounds_, axis)) / (content - view));
    }
    return out;
}

void ScrollRect::setNormalizedPosition(Vec2 p) {
    RectTransform* c = content.get();
    if (!c) return;
    updateBounds();
    Vec2 position = c->anchoredPosition;
    for (int axis = 0; axis < 2; ++axis) {
        const float hidden = sizeOf(contentBounds_, axis) - sizeOf(viewBounds_, axis);
        // Inverts normalizedPosition(): with 700 hidden and a view starting at 0, 0.25 puts the
        // content's lower edge at -175. p is not limited to 0..1 here.
        const float wantedMin = minOf(viewBounds_, axis) - get(p, axis) * hidden;
        put(position, axis, get(position, axis) + wantedMin - minOf(contentBounds_, axis));
    }
    const bool h = horizontal, v = vertical;
    horizontal = vertical = true;  // code may place the content on any axis
    setContentAnchoredPosition(position);
    horizontal = h;
    vertical = v;
    // Left-over momentum would carry the content away from the position just set.
    velocity = {};
}

// Reads the other axis back first, because setNormalizedPosition() places both.
void ScrollRect::setVerticalNormalizedPosition(float v) { setNormalizedPosition({normalizedPosition().x, v}); }
void ScrollRect::setHorizontalNormalizedPosition(float v) { setNormalizedPosition({v, normalizedPosition().y}); }

}  // namespace eng
