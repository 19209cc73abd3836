#pragma once
// A control's change event that carries more than one plain value (a range slider's two
// values, a scroll view's position). Scene files bind methods that take no argument (they read
// the control's state); code listeners receive the values.

#include <functional>
#include <utility>

#include "engine/Reflection.h"
#include "engine/Subscription.h"

namespace eng {

template <class... Args>
class ValueEvent {
public:
    ControlEvent<> bound;  // the scene file's bindings

    void invoke(Args... args) {
        bound.invoke();
        listeners_.raise(args...);
    }
    // Code's listeners: registered while the returned subscription is held.
    [[nodiscard]] Subscription addListener(std::function<void(Args...)> fn) { return listeners_.add(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

private:
    ListenerList<Args...> listeners_;
};

template <class... A>
struct FieldCodec<ValueEvent<A...>> {
    static void read(ValueEvent<A...>& out, const nlohmann::json& j, ReferenceResolver& r) {
        out.bound.readBindings(j, r);
    }
    static OrderedJson write(const ValueEvent<A...>& v, ReferenceWriter& w) { return v.bound.writeBindings(w); }
    static void copy(ValueEvent<A...>& dst, const ValueEvent<A...>& src, const CloneMap& m) {
        dst.bound.copyBindings(src.bound, m);
    }
};

}  // namespace eng
