#include "platform/NativeDialog.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace platform {

void NativeDialog::show(std::string title, std::string message, std::vector<std::string> buttons, Callback onAnswer) {
    if (buttons.empty()) buttons.push_back("OK");
    spdlog::info("dialog \"{}\": \"{}\" [{}]", title, message, fmt::join(buttons, " | "));
    state().history.push_back(Record{std::move(title), std::move(message), std::move(buttons), -1});
    state().open.push_back(Open{state().history.size() - 1, std::move(onAnswer)});
}

int NativeDialog::ask(const Record& r) {
    if (state().windowed) {
        std::vector<SDL_MessageBoxButtonData> data;
        for (std::size_t i = 0; i < r.buttons.size(); ++i)
            data.push_back(SDL_MessageBoxButtonData{0, static_cast<int>(i), r.buttons[i].c_str()});
        const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION,    nullptr,     r.title.c_str(), r.message.c_str(),
                                     static_cast<int>(data.size()), data.data(), nullptr};
        int chosen = 0;
        if (SDL_ShowMessageBox(&box, &chosen) == 0 && chosen >= 0) return chosen;
        spdlog::warn("message box failed ({}); taking the first button", SDL_GetError());
        return 0;
    }
    if (state().answers.empty()) return 0;
    const std::string label = state().answers.front();
    state().answers.pop_front();
    for (std::size_t i = 0; i < r.buttons.size(); ++i)
        if (r.buttons[i] == label) return static_cast<int>(i);
    spdlog::warn("dialog \"{}\" has no button \"{}\"; taking the first button", r.title, label);
    return 0;
}

void NativeDialog::poll() {
    State& s = state();
    auto open = std::move(s.open);
    s.open.clear();
    for (auto& o : open) {
        Record& r = s.history[o.record];
        const int answer = ask(r);
        r.answer = answer;
        spdlog::info("dialog \"{}\" answered \"{}\"", r.title, r.buttons[static_cast<std::size_t>(answer)]);
        if (o.onAnswer) o.onAnswer(answer);
    }
}

}  // namespace platform
