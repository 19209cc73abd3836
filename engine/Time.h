#pragma once
// Frame time as components read it. The engine advances it once per frame from its clock:
// real time in the window, fixed steps of virtual time headless.

#include <cstdint>

namespace eng {

struct TimeState {
    std::uint64_t frameCount = 0;
    double deltaTime = 0, unscaledDeltaTime = 0;
    double time = 0, unscaledTime = 0, realtimeSinceStartup = 0;
    double timeScale = 1;
};

class Time {
public:
    static std::uint64_t frameCount() { return s_.frameCount; }
    // Seconds of the last frame, scaled by timeScale.
    static double deltaTime() { return s_.deltaTime; }
    static double unscaledDeltaTime() { return s_.unscaledDeltaTime; }
    // Scene time: the sum of scaled frame times.
    static double time() { return s_.time; }
    static double unscaledTime() { return s_.unscaledTime; }
    // Seconds since the engine started, on its clock (virtual time headless).
    static double realtimeSinceStartup() { return s_.realtimeSinceStartup; }
    static double timeScale() { return s_.timeScale; }
    static void setTimeScale(double scale) { s_.timeScale = scale < 0 ? 0 : scale; }

    // Called by the engine only.
    static void reset() { s_ = TimeState{}; }
    static void beginFrame(double unscaledDelta, double realtimeNow) {
        ++s_.frameCount;
        s_.unscaledDeltaTime = unscaledDelta;
        s_.deltaTime = unscaledDelta * s_.timeScale;
        s_.time += s_.deltaTime;
        s_.unscaledTime += unscaledDelta;
        s_.realtimeSinceStartup = realtimeNow;
    }

private:
    static inline TimeState s_{};
};

}  // namespace eng
