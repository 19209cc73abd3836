#include "engine/input/Input.h"

#include <algorithm>

namespace eng {

bool Input::keyDown(Key k) { return std::find(keysDown_.begin(), keysDown_.end(), k) != keysDown_.end(); }

void Input::post(InputEvent e, std::size_t framesFromNow) {
    while (pending_.size() <= framesFromNow) pending_.emplace_back();
    pending_[framesFromNow].push_back(std::move(e));
}

void Input::reset() {
    touches_.clear();
    pending_.clear();
    keysDown_.clear();
    inputString_.clear();
    backKeyDown_ = false;
    pointerPosition_ = {};
    pointerPressed_ = false;
}

void Input::beginFrame(std::vector<InputEvent>& eventsOut) {
    eventsOut.clear();
    if (!pending_.empty()) {
        eventsOut.swap(pending_.front());
        pending_.pop_front();
    }
    // Touches that ended last frame leave the list; the others stand still until they move.
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    keysDown_.clear();
    inputString_.clear();
    backKeyDown_ = false;
}

void Input::applyPointer(const InputEvent& e) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.pointerId; });
    switch (e.type) {
        case InputEvent::Type::PointerDown:
            if (it == touches_.end()) touches_.push_back({e.pointerId, e.position, {}, TouchPhase::Began});
            break;
        case InputEvent::Type::PointerMove:
            if (it != touches_.end() && it->phase != TouchPhase::Ended) {
                it->deltaPosition = it->deltaPosition + (e.position - it->position);
                it->position = e.position;
                if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            }
            break;
        case InputEvent::Type::PointerUp:
            if (it != touches_.end()) {
                it->deltaPosition = it->deltaPosition + (e.position - it->position);
                it->position = e.position;
                it->phase = TouchPhase::Ended;
            }
            break;
        default: break;
    }
    if (e.pointerId == 0 && e.raisesPointerEvents) {
        pointerPosition_ = e.position;
        if (e.type == InputEvent::Type::PointerDown) pointerPressed_ = true;
        if (e.type == InputEvent::Type::PointerUp) pointerPressed_ = false;
    }
}

void Input::applyKey(const InputEvent& e) {
    if (e.type == InputEvent::Type::Text) {
        inputString_ += e.text;
        return;
    }
    if (e.type != InputEvent::Type::KeyDown) return;
    keysDown_.push_back(e.key);
    if (e.key == Key::Back) backKeyDown_ = true;
}

}  // namespace eng
