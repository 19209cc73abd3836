#pragma once
// An event that code subscribes to. subscribe() returns the Subscription that keeps the handler
// registered: drop it (or reset() it) to unsubscribe. Handlers may unsubscribe themselves or
// others while the event is being raised; a handler removed during a raise is not called
// afterwards. The event may be destroyed before its subscriptions.

#include <cstddef>
#include <functional>
#include <utility>

#include "engine/Subscription.h"

namespace eng {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    [[nodiscard]] Subscription subscribe(Handler handler) { return handlers_.add(std::move(handler)); }
    void raise(Args... args) { handlers_.raise(args...); }
    std::size_t subscriberCount() const { return handlers_.size(); }
    void clear() { handlers_.clear(); }

private:
    ListenerList<Args...> handlers_;
};

}  // namespace eng
