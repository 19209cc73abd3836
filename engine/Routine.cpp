/*
 * These functions drive a routine's shared state: the wait it sits in, the passing of control to
 * an awaiting routine at its end, and its stopping through a weak handle.
 */
#include "engine/Routine.h"

#include "engine/Time.h"

namespace eng {

std::uint64_t currentFrameForRoutines() { return Time::frameCount(); }
double currentScaledTimeForRoutines() { return Time::time(); }
double currentRealTimeForRoutines() { return Time::unscaledTime(); }

void RoutineState::setWait(WaitState w) {
    wait = std::move(w);
    ++waitSerial;
}

void RoutineState::destroyFrames() {
    if (root) {
        // Both handles are cleared before destroy(), so a destructor in the frame that leads back
        // here finds nothing to destroy twice.
        auto r = root;
        root = {};
        leaf = {};
        r.destroy();
    }
    wait = {};
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        p.state->leaf = p.continuation;
        return p.continuation;
    }
    // Only the outermost routine gets here, so a nested one never marks the whole state finished.
    p.state->finished = true;
    p.state->error = p.error;
    return std::noop_coroutine();
}

bool RoutineHandle::done() const {
    auto s = state_.lock();
    return !s || s->finished || s->stopped;
}

void RoutineHandle::stop() {
    auto s = state_.lock();
    if (!s || s->finished || s->stopped) return;
    s->stopped = true;
    // A routine that stops itself is destroyed by the scene once it has suspended.
    if (!s->running) s->destroyFrames();
}

}  // namespace eng
