#pragma once
// Input as components read it once per frame: the raw touch list, the back key, typed text and
// the pointer position. The event system fills it at the frame's input step from the events
// that the window or a script posted (post) for that frame.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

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
    static int touchCount() { return static_cast<int>(touches_.size()); }
    static const Touch& getTouch(int i) { return touches_.at(static_cast<std::size_t>(i)); }
    static const std::vector<Touch>& touches() { return touches_; }
    // The back key (Escape in the window) went down in this frame.
    static bool backKeyDown() { return backKeyDown_; }
    static bool keyDown(Key k);
    // Text typed in this frame (UTF-8).
    static const std::string& inputString() { return inputString_; }
    static Vec2 pointerPosition() { return pointerPosition_; }
    static bool pointerPressed() { return pointerPressed_; }

    // Posts an event for a later frame: 0 is the next frame's input step, 1 the one after...
    static void post(InputEvent e, std::size_t framesFromNow = 0);
    static bool hasPending() { return !pending_.empty(); }
    // How many coming frames already have events queued.
    static std::size_t pendingFrames() { return pending_.size(); }
    // Everything back to nothing (a new engine, a test).
    static void reset();

    // The event system's side: take this frame's events and update the state from them.
    static void beginFrame(std::vector<InputEvent>& eventsOut);
    static void applyPointer(const InputEvent& e);
    static void applyKey(const InputEvent& e);

private:
    static inline std::vector<Touch> touches_;
    static inline std::deque<std::vector<InputEvent>> pending_;
    static inline std::vector<Key> keysDown_;
    static inline std::string inputString_;
    static inline bool backKeyDown_ = false;
    static inline Vec2 pointerPosition_{};
    static inline bool pointerPressed_ = false;
};

}  // namespace eng
