#pragma once
// A raw input event as the window or a script delivers it. Positions are in screen pixels of
// the rendered frame, origin at the lower-left corner, y up (the canvas's own orientation).

#include <string>

#include "engine/Math.h"

namespace eng {

enum class Key { None, Back, Backspace, Delete, Enter, Left, Right, Home, End };

struct InputEvent {
    enum class Type { PointerDown, PointerMove, PointerUp, Wheel, KeyDown, Text };
    Type type = Type::PointerMove;
    int pointerId = 0;  // the mouse is finger 0
    Vec2 position{};
    Vec2 wheelDelta{};  // Wheel: scroll amount, positive y scrolls content up
    Key key = Key::None;
    std::string text;  // Text: UTF-8 typed this frame
    // False for touches that only appear in the raw touch list (a simulated pinch): they
    // raise no pointer events on controls.
    bool raisesPointerEvents = true;

    static InputEvent pointer(Type type, int id, Vec2 p, bool raises = true) {
        InputEvent e;
        e.type = type;
        e.pointerId = id;
        e.position = p;
        e.raisesPointerEvents = raises;
        return e;
    }
};

}  // namespace eng
