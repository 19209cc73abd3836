#pragma once
// A control's change event that carries more than one plain value (a range slider's two
// values, a scroll view's position). Scene files bind methods that take no argument (they read
// the control's state); code listeners receive the values.

#include <functional>
#include <utility>
#include <vector>

#include "engine/Reflection.h"

namespace eng {

template <class... Args>
class ValueEvent {
public:
    ControlEvent<> bound;  // the scene file's bindings

    void invoke(Args... args) {
        bound.invoke();
        auto listeners = listeners_;
        for (auto& l : listeners) l.second(args...);
    }
    int addListener(std::function<void(Args...)> fn) {
        listeners_.emplace_back(++lastId_, std::move(fn));
        return lastId_;
    }
    void removeListener(int id) {
        std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
    }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

private:
    std::vector<std::pair<int, std::function<void(Args...)>>> listeners_;
    int lastId_ = 0;
};

template <class... A>
struct FieldCodec<ValueEvent<A...>> {
    static void read(ValueEvent<A...>& out, const nlohmann::json& j, ReferenceResolver& r) { out.bound.readBindings(j, r); }
    static OrderedJson write(const ValueEvent<A...>& v, ReferenceWriter& w) { return v.bound.writeBindings(w); }
    static void copy(ValueEvent<A...>& dst, const ValueEvent<A...>& src, const CloneMap& m) {
        dst.bound.copyBindings(src.bound, m);
    }
};

}  // namespace eng
