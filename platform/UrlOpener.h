#pragma once
// Opening an address with the system (a web page, a mail link, a store page). In the window the
// desktop's opener (xdg-open) is started for it when it is on the PATH; headless nothing is
// started. Every address is logged and kept for tests. open() says whether the address went
// anywhere, so a caller can show it to the user instead when it did not.

#include <string>
#include <vector>

#include "platform/PlatformContext.h"

namespace platform {

class UrlOpener {
public:
    // True when the system's opener was started for it, or headless (where it is only recorded).
    static bool open(const std::string& url);
    // The window starts the system's opener; headless runs only record.
    static void setLaunching(bool launching) { state().launching = launching; }
    static const std::vector<std::string>& history() { return state().history; }

private:
    struct State {
        bool launching = false;
        std::vector<std::string> history;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
};

}  // namespace platform
