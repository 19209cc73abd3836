#pragma once
// Short and long toasts: a line in the log, kept for tests, and handed to whoever draws them
// (the window's overlay subscribes). Kept in the current platform context.

#include <functional>
#include <string>
#include <vector>

#include "platform/ListenerList.h"
#include "platform/PlatformContext.h"
#include "platform/Subscription.h"

namespace platform {

class Toast {
public:
    struct Shown {
        std::string text;
        bool longDuration;
    };
    static void show(const std::string& text, bool longDuration = false);
    static const std::vector<Shown>& history() { return state().history; }
    // Each toast shown while the subscription is held is handed to `handler`.
    [[nodiscard]] static Subscription subscribe(std::function<void(const Shown&)> handler) {
        return state().shown.add(std::move(handler));
    }

private:
    struct State {
        std::vector<Shown> history;
        ListenerList<const Shown&> shown;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
};

}  // namespace platform
