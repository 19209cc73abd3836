#pragma once
// What a component implements to receive pointer and keyboard events from the event system.
// A handler is found on the object the pointer hit or, failing that, the nearest parent that
// has one, so a label inside a button still presses the button. Every handler of that kind on
// that object gets the event, so an event trigger beside a slider hears the slider's press.

#include <string>

#include "engine/Math.h"
#include "engine/input/InputEvent.h"

namespace eng {

class GameObject;

struct PointerEventData {
    int pointerId = 0;
    Vec2 position{};       // screen pixels, lower-left origin
    Vec2 delta{};          // movement since the last event of this pointer
    Vec2 pressPosition{};  // where the press began
    Vec2 scrollDelta{};
    GameObject* pressed = nullptr;  // the object the press went to
    GameObject* hovered = nullptr;  // what the pointer is over (topmost raycast target)
    bool dragging = false;
    int clickCount = 0;
};

// Which handlers a PointerEventFilter may decline: the press (down, up, click) or the drag.
enum class PointerEventGroup { Press, Drag };

// A component that implements handlers but wants their events only at times: an event trigger
// with nothing bound to drags must leave the drag to the scroll view around it. The event
// system passes over a handler that declines, as if it were not there.
struct PointerEventFilter {
    virtual ~PointerEventFilter() = default;
    virtual bool wantsPointerEvents(PointerEventGroup group) const = 0;
};

struct PointerDownHandler {
    static constexpr PointerEventGroup group = PointerEventGroup::Press;
    virtual ~PointerDownHandler() = default;
    virtual void onPointerDown(PointerEventData& e) = 0;
};
struct PointerUpHandler {
    static constexpr PointerEventGroup group = PointerEventGroup::Press;
    virtual ~PointerUpHandler() = default;
    virtual void onPointerUp(PointerEventData& e) = 0;
};
struct PointerClickHandler {
    static constexpr PointerEventGroup group = PointerEventGroup::Press;
    virtual ~PointerClickHandler() = default;
    virtual void onPointerClick(PointerEventData& e) = 0;
};
// Dragging: a press becomes a drag once the pointer moves further than the drag threshold.
struct DragHandler {
    static constexpr PointerEventGroup group = PointerEventGroup::Drag;
    virtual ~DragHandler() = default;
    // The press that may turn into a drag (a scroll view stops its glide here).
    virtual void onInitializePotentialDrag(PointerEventData&) {}
    virtual void onBeginDrag(PointerEventData& e) = 0;
    virtual void onDrag(PointerEventData& e) = 0;
    virtual void onEndDrag(PointerEventData& e) = 0;
};
struct ScrollHandler {
    virtual ~ScrollHandler() = default;
    virtual void onScroll(PointerEventData& e) = 0;
};
// Keyboard focus (an input field): selected by a press on it, deselected by a press elsewhere.
struct SelectHandler {
    virtual ~SelectHandler() = default;
    virtual void onSelected() = 0;
    virtual void onDeselected() = 0;
};
struct TextInputHandler {
    virtual ~TextInputHandler() = default;
    virtual void onTextInput(const std::string& utf8) = 0;
    virtual void onKey(Key key) = 0;
};

}  // namespace eng
