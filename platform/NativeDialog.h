#pragma once
// Dialogs: a title, a message and buttons; the answer comes back as the index of the chosen
// button through a callback on the main thread, in a later frame. The dialog is drawn by the
// scene (the engine's dialog overlay shows the first open one and answers with the button the
// user taps), so frames, playback and animations go on while it is open. Scripts and tests answer
// from a queue of button labels (--answer); with nothing queued a dialog stays open until someone
// answers it. Every dialog and its answer is logged.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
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
    // Main thread, once per frame: delivers the answers given since the last poll (the queue's
    // labels, the taps on the overlay).
    static void poll();
    // Answers an open dialog (its index in history()) with a button, delivered at the next poll.
    // An index that is not open, or a button it does not have, is ignored (logged).
    static void answer(std::size_t record, int button);

    // The label of the button that the next open dialog is answered with.
    static void queueAnswer(std::string buttonLabel) { state().answers.push_back(std::move(buttonLabel)); }
    static const std::vector<Record>& history() { return state().history; }
    static std::size_t openCount() { return state().open.size(); }
    // The earliest dialog still open (its index in history()), the one the overlay shows.
    static std::optional<std::size_t> firstOpen();

private:
    struct Open {
        std::size_t record;
        Callback onAnswer;
        int chosen = -1;  // answered, waiting for the next poll
    };
    struct State {
        std::deque<std::string> answers;
        std::vector<Record> history;
        std::vector<Open> open;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
    static int queuedButton(const Record& r);
};

}  // namespace platform
