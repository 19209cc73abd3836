#include "platform/NativeDialog.h"

#include <spdlog/spdlog.h>

namespace platform {

void NativeDialog::show(std::string title, std::string message, std::vector<std::string> buttons, Callback onAnswer) {
    if (buttons.empty()) buttons.push_back("OK");
    spdlog::info("dialog \"{}\": \"{}\" [{}]", title, message, fmt::join(buttons, " | "));
    state().history.push_back(Record{std::move(title), std::move(message), std::move(buttons), -1});
    state().open.push_back(Open{state().history.size() - 1, std::move(onAnswer)});
}

std::optional<std::size_t> NativeDialog::firstOpen() {
    for (const Open& o : state().open)
        if (o.chosen < 0) return o.record;
    return std::nullopt;
}

void NativeDialog::answer(std::size_t record, int button) {
    for (Open& o : state().open) {
        if (o.record != record || o.chosen >= 0) continue;
        const Record& r = state().history[record];
        if (button < 0 || static_cast<std::size_t>(button) >= r.buttons.size()) break;
        o.chosen = button;
        return;
    }
    spdlog::warn("dialog {}: no open dialog takes button {}", record, button);
}

// The button of the next queued label, -1 when nothing is queued. A label that the dialog does
// not have is used up and leaves the dialog open: a script that names the wrong button must not
// press another one for it.
int NativeDialog::queuedButton(const Record& r) {
    if (state().answers.empty()) return -1;
    const std::string label = state().answers.front();
    state().answers.pop_front();
    for (std::size_t i = 0; i < r.buttons.size(); ++i)
        if (r.buttons[i] == label) return static_cast<int>(i);
    spdlog::warn("dialog \"{}\" has no button \"{}\"; it stays open", r.title, label);
    return -1;
}

void NativeDialog::poll() {
    State& s = state();
    std::vector<Open> answered;
    for (auto it = s.open.begin(); it != s.open.end();) {
        if (it->chosen < 0) it->chosen = queuedButton(s.history[it->record]);
        if (it->chosen < 0) {
            ++it;
            continue;
        }
        answered.push_back(std::move(*it));
        it = s.open.erase(it);
    }
    for (Open& o : answered) {
        Record& r = s.history[o.record];
        r.answer = o.chosen;
        spdlog::info("dialog \"{}\" answered \"{}\"", r.title, r.buttons[static_cast<std::size_t>(o.chosen)]);
        if (o.onAnswer) o.onAnswer(o.chosen);
    }
}

}  // namespace platform
