#pragma once
// The state of one context, by kind: each service declares a struct of its own state and reaches
// it through get<State>(), which makes it (default-constructed) on first use. So a context knows
// nothing of the services above it, and a fresh context is a fresh state for all of them.
//
// get() may be called from any thread: a state is published with one atomic exchange, and a
// state that two threads make at once is kept once. States are destroyed with their context, the
// last made first; one that is made again while others are destroyed (a texture freed with a
// cache finds its renderer's state) is destroyed too.

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

class ContextSlots {
public:
    ContextSlots() = default;
    ~ContextSlots() { clear(); }
    ContextSlots(const ContextSlots&) = delete;
    ContextSlots& operator=(const ContextSlots&) = delete;

    template <class T>
    T& get() {
        const std::size_t i = slotOf<T>();
        if (Holder* h = slots_[i].load(std::memory_order_acquire)) return static_cast<Typed<T>*>(h)->value;
        auto* made = new Typed<T>();
        Holder* expected = nullptr;
        if (!slots_[i].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            delete made;  // another thread was first
            return static_cast<Typed<T>*>(expected)->value;
        }
        std::lock_guard lock(orderMutex_);
        order_.push_back(i);
        return made->value;
    }

    // Destroys every state now, the last made first.
    void clear();

private:
    struct Holder {
        virtual ~Holder() = default;
    };
    template <class T>
    struct Typed : Holder {
        T value{};
    };

    static constexpr std::size_t kCapacity = 64;
    // Each kind of state gets its slot number once, on first use, for the whole process.
    static std::size_t nextSlot();
    template <class T>
    static std::size_t slotOf() {
        static const std::size_t slot = nextSlot();
        return slot;
    }

    std::array<std::atomic<Holder*>, kCapacity> slots_{};
    std::mutex orderMutex_;
    std::vector<std::size_t> order_;  // slot numbers in the order their states were made
};

}  // namespace platform
