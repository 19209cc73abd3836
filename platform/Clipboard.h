#pragma once
// The clipboard: text put on the desktop's clipboard where the window's system has one; headless
// it is only kept (for tests) and logged.

#include <string>

#include "platform/PlatformContext.h"

namespace platform {

class Clipboard {
public:
    // True when a system clipboard took the text.
    static bool setText(const std::string& text);
    // The text last put there by this program.
    static const std::string& text() { return state().text; }

private:
    struct State {
        std::string text;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
};

}  // namespace platform
