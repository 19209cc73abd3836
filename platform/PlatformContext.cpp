#include "platform/PlatformContext.h"

namespace platform {

PlatformContext& PlatformContext::current() {
    if (PlatformContext* c = current_.load(std::memory_order_acquire)) return *c;
    // Never destroyed: code that runs at exit (other statics' destructors) may still reach it.
    static PlatformContext* const fallback = new PlatformContext;
    return *fallback;
}

PlatformContext* PlatformContext::install(PlatformContext* next) {
    return current_.exchange(next, std::memory_order_acq_rel);
}

}  // namespace platform
