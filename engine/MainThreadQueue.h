#pragma once
// Work handed to the main thread by other threads (decoders, the encoder, the audio device).
// The frame loop drains it at the start of each frame.

#include <functional>
#include <mutex>
#include <vector>

namespace eng {

class MainThreadQueue {
public:
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    void drain() {
        {
            std::lock_guard lock(mutex_);
            running_.swap(tasks_);
        }
        for (auto& t : running_) t();
        running_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    std::vector<std::function<void()>> running_;  // main thread only
};

}  // namespace eng
