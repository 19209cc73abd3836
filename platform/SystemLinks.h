#pragma once
// Addresses handed to the system: web pages, store links ("market://details?id=..."), mail links
// ("mailto:..."), and the store-review prompt, which a desktop does not have.
//
// In the window an address opens with `xdg-open` where the host has it (started detached, never
// waited for); where it has none the address is shown in a long toast so that the user can
// still reach it. Headless nothing is ever launched: each request is only recorded (and logged),
// so that scripts and tests can see what the app asked for. The same switch (setWindowed) tells
// the share sheet whether it may reach the desktop.

#include <string>
#include <vector>

#include "platform/PlatformContext.h"

namespace platform {

class SystemLinks {
public:
    // One request of the app to the system, in the order made.
    struct Record {
        std::string kind;     // "share", "open url", "review"
        std::string detail;   // what was asked: the address, or the share's text and file
        std::string outcome;  // how it was served: "recorded", "xdg-open", "portal", "toast", ...
    };

    static void openUrl(const std::string& url);
    // Whether a store-review prompt may be shown now: never on the desktop.
    static bool reviewPromptAvailable() { return false; }
    static void showReviewPrompt();

    static void setWindowed(bool windowed) { state().windowed = windowed; }
    static bool windowed() { return state().windowed; }
    static const std::vector<Record>& history() { return state().history; }
    static void record(Record r);

    // The full path of a program on PATH, or empty.
    static std::string findProgram(const std::string& name);
    // Starts a program with its arguments without waiting for it; false when it cannot start.
    static bool launchDetached(const std::vector<std::string>& argv);

private:
    struct State {
        bool windowed = false;
        std::vector<Record> history;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
};

}  // namespace platform
