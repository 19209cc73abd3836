#pragma once
// The frame's input step: takes the events posted for this frame, updates Input (touches, back
// key, typed text), raycasts pointers to the topmost graphic whose raycastTarget is on, and
// sends pointer events (down, up, click, drag begin / drag / end, scroll) to the handlers on
// that object or its nearest parent that has one (all of that kind on the object). Keyboard
// text goes to the selected object.
//
// Raycasts skip graphics under an inactive object, a disabled component, a canvas group that
// does not block raycasts, or outside a mask; the last drawn (topmost) graphic wins.

#include <vector>

#include "engine/EngineContext.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/input/Input.h"
#include "engine/input/PointerHandlers.h"

namespace eng {

class Scene;
class Graphic;

class EventSystem {
public:
    EventSystem();
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    static EventSystem* current() { return state().current; }

    void process(Scene& scene);

    // The topmost raycast target at a screen point, or nullptr.
    GameObject* raycast(Scene& scene, Vec2 screenPoint) const;

    GameObject* selected() const { return selected_.get(); }
    void setSelected(GameObject* obj);

    // Pixels a press must move before it becomes a drag.
    float dragThreshold = 10;

private:
    struct PointerState {
        int id = 0;
        bool down = false;
        Ref<GameObject> press, drag;
        bool dragging = false;
        bool eligibleForClick = false;
        PointerEventData data;
    };

    PointerState& pointer(int id);
    void pointerDown(Scene& scene, PointerState& p, Vec2 pos);
    void pointerMove(Scene& scene, PointerState& p, Vec2 pos);
    void pointerUp(Scene& scene, PointerState& p, Vec2 pos);
    void wheel(Scene& scene, Vec2 pos, Vec2 delta);
    void keyboard(const InputEvent& e);

    struct State {
        EventSystem* current = nullptr;
    };
    static State& state() { return EngineContext::currentState<State>(); }
    State& state_ = state();  // its context's
    std::vector<InputEvent> events_;
    std::vector<PointerState> pointers_;
    Ref<GameObject> selected_;
};

// Whether component c takes events of handler type H now: it implements H, it is active and
// enabled, and it does not decline them (PointerEventFilter).
template <class H>
H* acceptingHandler(Component& c) {
    if (c.isDestroyed() || !c.isActiveAndEnabled()) return nullptr;
    auto* h = dynamic_cast<H*>(&c);
    if constexpr (requires { H::group; })
        if (auto* f = dynamic_cast<const PointerEventFilter*>(&c); h && f && !f->wantsPointerEvents(H::group))
            return nullptr;
    return h;
}

// The first handler of type H on obj or its nearest parent that has one.
template <class H>
H* findHandler(GameObject* obj, GameObject** where = nullptr) {
    for (; obj; obj = obj->parent()) {
        for (auto& c : obj->components()) {
            if (auto* h = acceptingHandler<H>(*c)) {
                if (where) *where = obj;
                return h;
            }
        }
    }
    if (where) *where = nullptr;
    return nullptr;
}

// The object holding the nearest handler of type H at or above obj.
template <class H>
GameObject* handlerObject(GameObject* obj) {
    GameObject* where = nullptr;
    findHandler<H>(obj, &where);
    return where;
}

// Calls fn on every handler of type H on the nearest object at or above obj that has one, in
// component order; returns that object (nullptr: none). A handler disabled by an earlier one
// is skipped.
template <class H, class Fn>
GameObject* sendToHandlers(GameObject* obj, Fn&& fn) {
    GameObject* where = handlerObject<H>(obj);
    if (!where) return nullptr;
    // A copy: a handler may add or remove components of the object.
    const std::vector<std::shared_ptr<Component>> components = where->components();
    for (auto& c : components)
        if (H* h = acceptingHandler<H>(*c)) fn(*h);
    return where;
}

}  // namespace eng
