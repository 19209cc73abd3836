#pragma once
// One registration with something that calls back (a handler on an event, a listener on a
// control, a frame listener): dropping the subscription or calling reset() ends it. The end
// function holds only a weak handle on the registry, so ending a subscription after its registry
// is gone does nothing.

#include <functional>
#include <utility>

namespace platform {

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Ends the registration now; afterwards the handler is not called again, even by a raise in
    // progress.
    void reset() {
        if (auto end = std::exchange(end_, nullptr)) end();
    }
    // Whether this still holds a registration (it may outlive its registry).
    explicit operator bool() const { return end_ != nullptr; }

private:
    std::function<void()> end_;
};

}  // namespace platform
