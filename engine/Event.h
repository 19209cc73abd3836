#pragma once
// A static event with subscribe and unsubscribe. Handlers may unsubscribe themselves or others
// while the event is being raised; a handler removed during a raise is not called afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace eng {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Token subscribe(Handler handler) {
        const Token t = ++lastToken_;
        handlers_.push_back(std::make_shared<Entry>(Entry{t, std::move(handler), true}));
        return t;
    }
    void unsubscribe(Token token) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->live = false;
                handlers_.erase(it);
                return;
            }
        }
    }
    void raise(Args... args) {
        auto snapshot = handlers_;
        for (auto& e : snapshot)
            if (e->live) e->handler(args...);
    }
    std::size_t subscriberCount() const { return handlers_.size(); }
    void clear() {
        for (auto& e : handlers_) e->live = false;
        handlers_.clear();
    }

private:
    struct Entry {
        Token token;
        Handler handler;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> handlers_;
    Token lastToken_ = 0;
};

}  // namespace eng
