#pragma once
// Native dialogs: a title, a message and buttons; the answer comes back as the index of the
// chosen button through a callback on the main thread, in a later frame. In the window the
// system's message box asks the user; headless, answers come from a queue that a test or
// script fills, and the first button is taken when the queue is empty. Every dialog and its
// answer is logged.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/PlatformContext.h"

namespace platform {

class NativeDialog {
public:
    using Callback = std::function<void(int button)>;

    struct Record {
        std::string title, message;
        std::vector<std::string> buttons;
        int answer = -1;  // -1 while open
    };

    static void show(std::string title, std::string message, std::vector<std::string> buttons, Callback onAnswer);
    // Main thread, once per frame: answers the dialogs that are open.
    static void poll();

    static void setWindowed(bool windowed) { state().windowed = windowed; }
    // Headless: the label of the button that the next dialog is answered with.
    static void queueAnswer(std::string buttonLabel) { state().answers.push_back(std::move(buttonLabel)); }
    static const std::vector<Record>& history() { return state().history; }
    static std::size_t openCount() { return state().open.size(); }

private:
    struct Open {
        std::size_t record;
        Callback onAnswer;
    };
    struct State {
        bool windowed = false;
        std::deque<std::string> answers;
        std::vector<Record> history;
        std::vector<Open> open;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
    static int ask(const Record& r);
};

}  // namespace platform
