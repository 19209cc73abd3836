#include "platform/Toast.h"

#include <spdlog/spdlog.h>

namespace platform {

void Toast::show(const std::string& text, bool longDuration) {
    spdlog::info("toast ({}): \"{}\"", longDuration ? "long" : "short", text);
    history_.push_back(Shown{text, longDuration});
    if (onShow) onShow(history_.back());
}

}  // namespace platform
