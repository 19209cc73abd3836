#pragma once
// Input as components read it once per frame: the raw touch list, the back key, typed text and
// the pointer position. The event system fills it at the frame's input step from the events
// that the window or a script posted (post) for that frame.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/Math.h"
#include "engine/input/InputEvent.h"

namespace eng {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{};
    Vec2 deltaPosition{};
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    static int touchCount() { return static_cast<int>(state().touches.size()); }
    static const Touch& getTouch(int i) { return state().touches.at(static_cast<std::size_t>(i)); }
    static const std::vector<Touch>& touches() { return state().touches; }
    // The back key (Escape in the window) went down in this frame.
    static bool backKeyDown() { return state().backKeyDown; }
    static bool keyDown(Key k);
    // Text typed in this frame (UTF-8).
    static const std::string& inputString() { return state().inputString; }
    static Vec2 pointerPosition() { return state().pointerPosition; }
    static bool pointerPressed() { return state().pointerPressed; }

    // Posts an event for a later frame: 0 is the next frame's input step, 1 the one after...
    static void post(InputEvent e, std::size_t framesFromNow = 0);
    static bool hasPending() { return !state().pending.empty(); }
    // How many coming frames already have events queued.
    static std::size_t pendingFrames() { return state().pending.size(); }
    // Everything back to nothing (a new engine, a test).
    static void reset();

    // The event system's side: take this frame's events and update the state from them.
    static void beginFrame(std::vector<InputEvent>& eventsOut);
    static void applyPointer(const InputEvent& e);
    static void applyKey(const InputEvent& e);

private:
    struct State {
        std::vector<Touch> touches;
        std::deque<std::vector<InputEvent>> pending;
        std::vector<Key> keysDown;
        std::string inputString;
        bool backKeyDown = false;
        Vec2 pointerPosition{};
        bool pointerPressed = false;
    };
    static State& state() { return EngineContext::currentState<State>(); }
};

}  // namespace eng
