#pragma once
// Short and long toasts: a line in the log, kept for tests, and handed to whoever draws them
// (the window's overlay subscribes to onShow).

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Toast {
public:
    struct Shown {
        std::string text;
        bool longDuration;
    };
    static void show(const std::string& text, bool longDuration = false);
    static const std::vector<Shown>& history() { return history_; }
    static void reset() { history_.clear(); }
    static inline std::function<void(const Shown&)> onShow;

private:
    static inline std::vector<Shown> history_;
};

}  // namespace platform
