#pragma once
// Work run on a worker thread (decoding, unpacking) that a routine waits for with
// `co_await task` (it reports isDone()). The result is read on the main thread once done.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace eng {

template <class Result>
class BackgroundTask {
public:
    static std::shared_ptr<BackgroundTask> run(std::function<Result()> work) {
        auto task = std::shared_ptr<BackgroundTask>(new BackgroundTask());
        std::thread([task, work = std::move(work)] {
            try {
                task->result_ = work();
            } catch (...) {
                task->error_ = std::current_exception();
            }
            task->done_.store(true, std::memory_order_release);
        }).detach();
        return task;
    }

    bool isDone() const { return done_.load(std::memory_order_acquire); }
    bool failed() const { return isDone() && error_ != nullptr; }
    // The result; rethrows the worker's exception. Only once done.
    Result& get() {
        if (error_) std::rethrow_exception(error_);
        return result_;
    }
    std::string errorText() const {
        if (!error_) return {};
        try {
            std::rethrow_exception(error_);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "unknown error";
        }
    }

private:
    BackgroundTask() = default;
    Result result_{};
    std::exception_ptr error_;
    std::atomic<bool> done_{false};
};

}  // namespace eng
