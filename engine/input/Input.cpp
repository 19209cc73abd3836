/*
 * Keeps input in one shared state that is rebuilt frame by frame. Posted events wait in per-frame
 * batches; beginFrame hands out the front batch and clears what lasted one frame, and applyPointer
 * and applyKey then fold events into the state. Applying events before beginFrame would lose their
 * key presses and text.
 */
#include "engine/input/Input.h"

#include <algorithm>

namespace eng {

bool Input::keyDown(Key k) {
    const auto& keys = state().keysDown;
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

// 0 means the next beginFrame. Posting at 2 into an empty queue makes three batches, the first two
// empty, which still use up a frame each.
void Input::post(InputEvent e, std::size_t framesFromNow) {
    State& s = state();
    while (s.pending.size() <= framesFromNow) s.pending.emplace_back();
    s.pending[framesFromNow].push_back(std::move(e));
}

void Input::reset() { state() = State{}; }

void Input::beginFrame(std::vector<InputEvent>& eventsOut) {
    State& s = state();
    eventsOut.clear();
    if (!s.pending.empty()) {
        eventsOut.swap(s.pending.front());
        s.pending.pop_front();
    }
    // Touches that ended last frame leave the list; the others stand still until they move.
    std::erase_if(s.touches,
                  [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    s.keysDown.clear();
    s.inputString.clear();
    s.backKeyDown = false;
}

void Input::applyPointer(const InputEvent& e) {
    State& s = state();
    auto it =
        std::find_if(s.touches.begin(), s.touches.end(), [&](const Touch& t) { return t.fingerId == e.pointerId; });
    switch (e.type) {
    case InputEvent::Type::PointerDown:
        // A second down for a listed finger adds nothing.
        if (it == s.touches.end()) s.touches.push_back({e.pointerId, e.position, {}, TouchPhase::Began});
        break;
    case InputEvent::Type::PointerMove:
        if (it != s.touches.end() && it->phase != TouchPhase::Ended) {
            it->deltaPosition = it->deltaPosition + (e.position - it->position);
            it->position = e.position;
            // A finger that lands and moves in one frame stays Began, so the landing is not
            // hidden; its movement still adds up in deltaPosition.
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        }
        break;
    case InputEvent::Type::PointerUp:
        if (it != s.touches.end()) {
            it->deltaPosition = it->deltaPosition + (e.position - it->position);
            it->position = e.position;
            it->phase = TouchPhase::Ended;
        }
        break;
    default: break;
    }
    // Touches follow every pointer, but the single pointer follows only id 0, and only for events
    // that raise pointer events.
    if (e.pointerId == 0 && e.raisesPointerEvents) {
        s.pointerPosition = e.position;
        if (e.type == InputEvent::Type::PointerDown) s.pointerPressed = true;
        if (e.type == InputEvent::Type::PointerUp) s.pointerPressed = false;
    }
}

void Input::applyKey(const InputEvent& e) {
    State& s = state();
    if (e.type == InputEvent::Type::Text) {
        s.inputString += e.text;
        return;
    }
    if (e.type != InputEvent::Type::KeyDown) return;
    // Holds presses from this frame, not keys being held.
    s.keysDown.push_back(e.key);
    if (e.key == Key::Back) s.backKeyDown = true;
}

}  // namespace eng
