#pragma once
// Screen settings the app changes: the sleep time-out (never sleep while the app is in front)
// and the screen size that recording sets.

namespace eng {

class Screen {
public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    static int sleepTimeout() { return sleepTimeout_; }
    static void setSleepTimeout(int t);

    static int width() { return width_; }
    static int height() { return height_; }
    static void setResolution(int w, int h) {
        width_ = w;
        height_ = h;
    }

private:
    static inline int sleepTimeout_ = SystemSetting;
    static inline int width_ = 720;
    static inline int height_ = 1280;
};

}  // namespace eng
