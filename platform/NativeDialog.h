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

    static void setWindowed(bool windowed) { windowed_ = windowed; }
    // Headless: the label of the button that the next dialog is answered with.
    static void queueAnswer(std::string buttonLabel) { answers_.push_back(std::move(buttonLabel)); }
    static const std::vector<Record>& history() { return history_; }
    static std::size_t openCount() { return open_.size(); }
    static void reset();

private:
    struct Open {
        std::size_t record;
        Callback onAnswer;
    };
    static int ask(const Record& r);
    static inline bool windowed_ = false;
    static inline std::deque<std::string> answers_;
    static inline std::vector<Record> history_;
    static inline std::vector<Open> open_;
};

}  // namespace platform
