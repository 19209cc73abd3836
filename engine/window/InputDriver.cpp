/*
 * Turns scripted gestures into InputEvents placed on numbered future frames of Input's queue. The
 * gestures start at Input::pendingFrames(), so calls made back to back play one after another
 * rather than at once. Calls that take a path resolve it to a position when they are made, not
 * when the event is delivered, so an object that moves in between is not followed.
 */
#include "engine/window/InputDriver.h"

#include <stdexcept>

#include "engine/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"

namespace eng {

std::size_t InputDriver::framesQueued() { return Input::pendingFrames(); }

// The rectangle is in the object's own space; its world matrix takes the centre to screen pixels.
Vec2 InputDriver::centerOf(const GameObject& obj) {
    const RectTransform* rt = obj.getComponent<RectTransform>();
    const Rect r = rt ? rt->rect() : RectTransform::rectOf(&obj);
    const Vec3 c = obj.worldMatrix().apply({r.center().x, r.center().y, 0});
    return {c.x, c.y};
}

Vec2 InputDriver::centerOf(const std::string& path) const {
    GameObject* obj = scene_.find(path);
    if (!obj) throw std::runtime_error("no object '" + path + "' to tap");
    if (!obj->activeInHierarchy()) throw std::runtime_error("object '" + path + "' is not shown");
    // Brings rectangles up to date first, since the scene may have changed after the last frame's
    // layout.
    RectTransform::layout(scene_);
    return centerOf(*obj);
}

void InputDriver::touch(InputEvent::Type type, int finger, Vec2 position, std::size_t frame, bool raises) {
    Input::post(InputEvent::pointer(type, finger, position, raises), frame);
}

void InputDriver::tap(Vec2 position, int finger) {
    // Read once before posting: the press itself lengthens the queue, so a second read would give
    // a later frame.
    const std::size_t at = Input::pendingFrames();
    touch(InputEvent::Type::PointerDown, finger, position, at);
    touch(InputEvent::Type::PointerUp, finger, position, at + 1);
}

void InputDriver::tap(const std::string& path) { tap(centerOf(path)); }

// Dragging from x 0 to 100 over 4 frames, starting at frame n, presses at n, moves to 25, 50, 75
// and 100 on n + 1 to n + 4, and releases on n + 5. Fewer than one frame counts as one, which also
// keeps the division valid.
void InputDriver::drag(Vec2 from, Vec2 to, int frames, int finger) {
    if (frames < 1) frames = 1;
    const std::size_t at = Input::pendingFrames();
    touch(InputEvent::Type::PointerDown, finger, from, at);
    for (int i = 1; i <= frames; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        touch(InputEvent::Type::PointerMove, finger, from + (to - from) * t, at + static_cast<std::size_t>(i));
    }
    touch(InputEvent::Type::PointerUp, finger, to, at + static_cast<std::size_t>(frames) + 1);
}

void InputDriver::dragObject(const std::string& path, Vec2 by, int frames) {
    const Vec2 from = centerOf(path);
    drag(from, from + by, frames);
}

void InputDriver::wheel(Vec2 position, float steps) {
    InputEvent e;
    e.type = InputEvent::Type::Wheel;
    e.position = position;
    e.wheelDelta = {0, steps};
    Input::post(e, Input::pendingFrames());
}

// Finger 1 is left of the centre and finger 2 right. Going from 100 to 200 over 4 frames passes
// through 125, 150, 175 and 200. The false arguments keep these raw touches from raising pointer
// events.
void InputDriver::pinch(Vec2 center, float fromDistance, float toDistance, int frames) {
    if (frames < 1) frames = 1;
    const std::size_t at = Input::pendingFrames();
    auto place = [&](float d, int finger) { return center + Vec2{finger == 1 ? -d / 2 : d / 2, 0}; };
    for (int finger : {1, 2}) touch(InputEvent::Type::PointerDown, finger, place(fromDistance, finger), at, false);
    for (int i = 1; i <= frames; ++i) {
        const float d = fromDistance + (toDistance - fromDistance) * static_cast<float>(i) / static_cast<float>(frames);
        for (int finger : {1, 2})
            touch(InputEvent::Type::PointerMove, finger, place(d, finger), at + static_cast<std::size_t>(i), false);
    }
    for (int finger : {1, 2})
        touch(InputEvent::Type::PointerUp, finger, place(toDistance, finger), at + static_cast<std::size_t>(frames) + 1,
              false);
}

void InputDriver::key(Key k) {
    InputEvent e;
    e.type = InputEvent::Type::KeyDown;
    e.key = k;
    Input::post(e, Input::pendingFrames());
}

void InputDriver::pressBack() { key(Key::Back); }

// The whole string travels as one event in one frame, however long it is.
void InputDriver::type(const std::string& utf8) {
    InputEvent e;
    e.type = InputEvent::Type::Text;
    e.text = utf8;
    Input::post(e, Input::pendingFrames());
}

}  // namespace eng
