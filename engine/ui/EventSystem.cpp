/*
 * Turns the frame's queued input into calls on scene components. process() passes each event to
 * Input or to the wheel step; pointer events that raise events then go through a press, move and
 * release cycle kept per pointer id. Each step raycasts the scene for the topmost object, and the
 * handler templates climb from there to the nearest object that accepts the event. The press fixes
 * the press and drag targets, which later moves and the release use whatever lies under the
 * pointer by then.
 */
#include "engine/ui/EventSystem.h"

#include <cmath>
#include <stdexcept>

#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace eng {

namespace {

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Depth-first in draw order; the last hit is the topmost.
void raycastTree(GameObject& obj, Vec2 p, bool inCanvas, GameObject*& hit) {
    // Checking the object's own flag is enough, because the walk comes down from the root and
    // stops at the first inactive parent.
    if (!obj.activeSelf()) return;
    inCanvas = inCanvas || obj.getComponent<Canvas>() != nullptr;
    bool blocks = true;
    bool clipsAway = false;
    Graphic* graphic = nullptr;
    for (auto& c : obj.components()) {
        Component* comp = c.get();
        if (comp->isDestroyed() || !comp->enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(comp); g && !g->blocksRaycasts) blocks = false;
        // Only the first enabled graphic of an object counts as its target.
        if (auto* gr = dynamic_cast<Graphic*>(comp); gr && !graphic) graphic = gr;
        if (dynamic_cast<Mask*>(comp)) {
            const RectTransform* rt = obj.getComponent<RectTransform>();
            if (rt && !rt->containsWorldPoint(p)) clipsAway = true;
        }
    }
    // The components are all looked at before this return, so their order on the object does not
    // matter. A nested group that blocks raycasts cannot bring the subtree back.
    if (!blocks || clipsAway) return;  // nothing in this subtree can be hit
    if (inCanvas && graphic && graphic->raycastTarget) {
        const RectTransform* rt = graphic->rectTransform();
        const Rect r = rt ? rt->rect() : RectTransform::rectOf(&obj);
        // The point is in screen pixels, which the canvas placement makes world units. With a
        // canvas scaled by 2 on a 1440 × 2560 screen, (920, 1280) becomes (100, 0) in the canvas's
        // own object.
        const Affine2D inv = obj.worldMatrix().inverse();
        const Vec3 local = inv.apply({p.x, p.y, 0});
        if (r.contains({local.x, local.y})) hit = &obj;
    }
    for (auto& child : obj.children()) raycastTree(*child, p, inCanvas, hit);
}

}  // namespace

EventSystem::EventSystem() {
    // Throwing here leaves the first system current, since the destructor does not run for an
    // object whose constructor failed.
    if (state_.current) throw std::logic_error("one event system at a time");
    state_.current = this;
    events_.reserve(16);
    pointers_.reserve(4);
}

EventSystem::~EventSystem() { state_.current = nullptr; }

GameObject* EventSystem::raycast(Scene& scene, Vec2 screenPoint) const {
    GameObject* hit = nullptr;
    for (auto& root : scene.hiddenRoot()->children()) raycastTree(*root, screenPoint, false, hit);
    return hit;
}

void EventSystem::setSelected(GameObject* obj) {
    if (obj == selected_.get()) return;
    if (auto* old = findHandler<SelectHandler>(selected_.get()); old && selected_) {
        // Cleared before the callback, so a handler that asks for the selection finds none, and
        // one that clears it again returns at once.
        selected_.reset();
        old->onDeselected();
    }
    selected_ = Ref<GameObject>(obj);
    if (auto* h = findHandler<SelectHandler>(obj)) h->onSelected();
}

EventSystem::PointerState& EventSystem::pointer(int id) {
    for (auto& p : pointers_)
        if (p.id == id) return p;
    // Entries stay after a release and are reused by id. Adding one may move the others, so a
    // returned reference must not be kept across a call with a new id.
    pointers_.push_back({});
    pointers_.back().id = id;
    return pointers_.back();
}

void EventSystem::process(Scene& scene) {
    Input::beginFrame(events_);
    for (const InputEvent& e : events_) {
        switch (e.type) {
        case InputEvent::Type::PointerDown:
        case InputEvent::Type::PointerMove:
        case InputEvent::Type::PointerUp: {
            Input::applyPointer(e);
            // Input has the touch already; such an event just reaches no handler.
            if (!e.raisesPointerEvents) break;
            PointerState& p = pointer(e.pointerId);
            if (e.type == InputEvent::Type::PointerDown)
                pointerDown(scene, p, e.position);
            else if (e.type == InputEvent::Type::PointerMove)
                pointerMove(scene, p, e.position);
            else
                pointerUp(scene, p, e.position);
            break;
        }
        case InputEvent::Type::Wheel: wheel(scene, e.position, e.wheelDelta); break;
        case InputEvent::Type::KeyDown:
        case InputEvent::Type::Text:
            Input::applyKey(e);
            keyboard(e);
            break;
        }
    }
}

void EventSystem::pointerDown(Scene& scene, PointerState& p, Vec2 pos) {
    if (p.down) pointerUp(scene, p, pos);  // a lost release: finish the old press first
    GameObject* hit = raycast(scene, pos);
    p.down = true;
    p.dragging = false;
    p.eligibleForClick = true;
    p.data = {};
    p.data.pointerId = p.id;
    p.data.position = p.data.pressPosition = pos;
    p.data.hovered = hit;

    GameObject* selectable = handlerObject<SelectHandler>(hit);
    // A press on nothing selectable passes nullptr and so clears the selection.
    setSelected(selectable);

    GameObject* pressTarget = handlerObject<PointerDownHandler>(hit);
    p.data.pressed = pressTarget;
    sendToHandlers<PointerDownHandler>(pressTarget, [&](PointerDownHandler& h) { h.onPointerDown(p.data); });
    // With no press handler at or above the hit, the object that takes clicks becomes the press
    // target, so that a release can still click it.
    if (!pressTarget) pressTarget = handlerObject<PointerClickHandler>(hit);
    p.press = Ref<GameObject>(pressTarget);
    p.data.pressed = pressTarget;

    // The drag target is told at the press, before it is known whether a drag will follow.
    GameObject* dragTarget =
        sendToHandlers<DragHandler>(hit, [&](DragHandler& d) { d.onInitializePotentialDrag(p.data); });
    p.drag = Ref<GameObject>(dragTarget);
}

void EventSystem::pointerMove(Scene& scene, PointerState& p, Vec2 pos) {
    if (!p.down) return;
    p.data.delta = pos - p.data.position;
    p.data.position = pos;
    p.data.hovered = raycast(scene, pos);
    GameObject* dragObj = p.drag.get();
    if (!dragObj) return;
    // Measured from the press, not from the last move: from (100, 100) to (106, 108) is 10 pixels
    // and starts a drag at the default threshold. The first onDrag follows onBeginDrag within the
    // same event.
    if (!p.dragging && distance(pos, p.data.pressPosition) >= dragThreshold) {
        p.dragging = p.data.dragging = true;
        sendToHandlers<DragHandler>(dragObj, [&](DragHandler& d) { d.onBeginDrag(p.data); });
        // A drag that belongs to something else (a scroll view around a button) takes the
        // press away: the button is released and will not click.
        if (p.press.get() != dragObj) {
            sendToHandlers<PointerUpHandler>(p.press.get(), [&](PointerUpHandler& h) { h.onPointerUp(p.data); });
            p.eligibleForClick = false;
            p.press.reset();
            p.data.pressed = nullptr;
        }
    }
    if (p.dragging) sendToHandlers<DragHandler>(p.drag.get(), [&](DragHandler& d) { d.onDrag(p.data); });
}

void EventSystem::pointerUp(Scene& scene, PointerState& p, Vec2 pos) {
    if (!p.down) return;
    // A release somewhere new counts as a move first, so a drag gets its last position or may even
    // begin here. That can drop the press, which is why the press target is read afterwards.
    if (pos.x != p.data.position.x || pos.y != p.data.position.y) pointerMove(scene, p, pos);
    p.data.delta = {};
    p.data.position = pos;
    GameObject* hit = raycast(scene, pos);
    p.data.hovered = hit;
    GameObject* pressObj = p.press.get();
    sendToHandlers<PointerUpHandler>(pressObj, [&](PointerUpHandler& h) { h.onPointerUp(p.data); });
    // The release must lead to the same click object as the press. An object that is both press
    // and drag target stays eligible, so it can click even after a drag; the order is up, click,
    // end of drag.
    if (pressObj && p.eligibleForClick && handlerObject<PointerClickHandler>(hit) == pressObj) {
        p.data.clickCount = 1;
        sendToHandlers<PointerClickHandler>(pressObj, [&](PointerClickHandler& h) { h.onPointerClick(p.data); });
    }
    if (p.dragging) sendToHandlers<DragHandler>(p.drag.get(), [&](DragHandler& d) { d.onEndDrag(p.data); });
    p.down = p.dragging = false;
    p.data.dragging = false;
    p.press.reset();
    p.drag.reset();
}

void EventSystem::wheel(Scene& scene, Vec2 pos, Vec2 delta) {
    GameObject* hit = raycast(scene, pos);
    PointerEventData d;
    d.position = pos;
    d.scrollDelta = delta;
    d.hovered = hit;
    sendToHandlers<ScrollHandler>(hit, [&](ScrollHandler& h) { h.onScroll(d); });
}

void EventSystem::keyboard(const InputEvent& e) {
    auto* h = findHandler<TextInputHandler>(selected_.get());
    if (!h) return;
    if (e.type == InputEvent::Type::Text)
        h->onTextInput(e.text);
    else if (e.key != Key::Back)
        h->onKey(e.key);
}

}  // namespace eng
