#include "platform/Toast.h"

#include <spdlog/spdlog.h>

namespace platform {

void Toast::show(const std::string& text, bool longDuration) {
    spdlog::info("toast ({}): \"{}\"", longDuration ? "long" : "short", text);
    State& s = state();
    s.history.push_back(Shown{text, longDuration});
    const Shown shown = s.history.back();  // a handler may show another toast
    s.shown.raise(shown);
}

}  // namespace platform
