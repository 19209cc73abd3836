/*
 * Numbers the kinds of state and empties a context's slots, newest first.
 */
#include "platform/ContextSlots.h"

#include <stdexcept>

namespace platform {

std::size_t ContextSlots::nextSlot() {
    static std::atomic<std::size_t> next{0};
    const std::size_t slot = next.fetch_add(1);
    if (slot >= kCapacity) throw std::logic_error("more kinds of context state than ContextSlots::kCapacity");
    return slot;
}

void ContextSlots::clear() {
    for (;;) {
        std::size_t slot;
        {
            // Released before the delete: a destructor may call get(), which locks this mutex to
            // record a new state.
            std::lock_guard lock(orderMutex_);
            if (order_.empty()) return;
            slot = order_.back();
            order_.pop_back();
        }
        delete slots_[slot].exchange(nullptr, std::memory_order_acq_rel);
    }
}

}  // namespace platform
