#pragma once
// The handlers of one event, each held through the Subscription that add() returns. Handlers are
// called in the order they were added; a handler may add or end subscriptions (its own included)
// while the list is raised: one ended then is not called any more, one added is first called by
// the next raise. The list may be destroyed before its subscriptions (they hold a weak handle),
// and during its own raise (the handlers still due are then skipped).
//
// A copy starts with no handlers: a registration belongs to the list it was made on.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Subscription.h"

namespace platform {

template <class... Args>
class ListenerList {
public:
    using Handler = std::function<void(Args...)>;

    ListenerList() = default;
    ListenerList(const ListenerList&) : ListenerList() {}
    ListenerList& operator=(const ListenerList&) { return *this; }
    ~ListenerList() { clear(); }

    [[nodiscard]] Subscription add(Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
        entries_->push_back(entry);
        return Subscription([list = std::weak_ptr<Entries>(entries_), raw = entry.get()] {
            auto entries = list.lock();
            if (!entries) return;
            auto it = std::find_if(entries->begin(), entries->end(), [raw](const auto& e) { return e.get() == raw; });
            if (it == entries->end()) return;
            (*it)->live = false;
            entries->erase(it);
        });
    }

    void raise(Args... args) {
        if (entries_->empty()) return;
        const auto snapshot = *entries_;  // handlers may change the list while they are called
        for (const auto& e : snapshot)
            if (e->live) e->handler(args...);
    }

    std::size_t size() const { return entries_->size(); }
    bool empty() const { return entries_->empty(); }
    // Ends every subscription at once (their holders' reset() then does nothing).
    void clear() {
        for (auto& e : *entries_) e->live = false;
        entries_->clear();
    }

private:
    struct Entry {
        Handler handler;
        bool live;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

}  // namespace platform
