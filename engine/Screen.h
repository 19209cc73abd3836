#pragma once
// Screen settings the app changes: the sleep time-out (never sleep while the app is in front)
// and the screen size that recording sets.

#include "engine/EngineContext.h"

namespace eng {

class Screen {
public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    static int sleepTimeout() { return state().sleepTimeout; }
    static void setSleepTimeout(int t);

    static int width() { return state().width; }
    static int height() { return state().height; }
    static void setResolution(int w, int h) {
        state().width = w;
        state().height = h;
    }

private:
    struct State {
        int sleepTimeout = SystemSetting;
        int width = 720;
        int height = 1280;
    };
    static State& state() { return EngineContext::currentState<State>(); }
};

}  // namespace eng
