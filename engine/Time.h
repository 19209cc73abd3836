#pragma once
// Frame time as components read it. The engine advances it once per frame from its clock:
// real time in the window, fixed steps of virtual time headless.

#include <cstdint>

#include "engine/EngineContext.h"

namespace eng {

struct TimeState {
    std::uint64_t frameCount = 0;
    double deltaTime = 0, unscaledDeltaTime = 0;
    double time = 0, unscaledTime = 0, realtimeSinceStartup = 0;
    double timeScale = 1;
};

class Time {
public:
    static std::uint64_t frameCount() { return s().frameCount; }
    // Seconds of the last frame, scaled by timeScale.
    static double deltaTime() { return s().deltaTime; }
    static double unscaledDeltaTime() { return s().unscaledDeltaTime; }
    // Scene time: the sum of scaled frame times.
    static double time() { return s().time; }
    static double unscaledTime() { return s().unscaledTime; }
    // Seconds since the engine started, on its clock (virtual time headless).
    static double realtimeSinceStartup() { return s().realtimeSinceStartup; }
    static double timeScale() { return s().timeScale; }
    static void setTimeScale(double scale) { s().timeScale = scale < 0 ? 0 : scale; }

    // Called by the engine only (a new engine starts at 0).
    static void beginFrame(double unscaledDelta, double realtimeNow) {
        TimeState& t = s();
        ++t.frameCount;
        t.unscaledDeltaTime = unscaledDelta;
        t.deltaTime = unscaledDelta * t.timeScale;
        t.time += t.deltaTime;
        t.unscaledTime += unscaledDelta;
        t.realtimeSinceStartup = realtimeNow;
    }

private:
    static TimeState& s() { return EngineContext::currentState<TimeState>(); }
};

}  // namespace eng
