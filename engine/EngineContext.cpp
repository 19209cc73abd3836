#include "engine/EngineContext.h"

namespace eng {

namespace {
// Never destroyed: code that runs at exit (other statics' destructors) may still reach it.
EngineContext& fallback() {
    static EngineContext* const context = new EngineContext;
    return *context;
}
}  // namespace

EngineContext& EngineContext::current() {
    if (EngineContext* c = current_.load(std::memory_order_acquire)) return *c;
    return fallback();
}

EngineContext* EngineContext::install(EngineContext* next) {
    // The default engine context goes with the default platform context (installing null there).
    platform::PlatformContext::install(next ? &next->platform_ : nullptr);
    return current_.exchange(next, std::memory_order_acq_rel);
}

}  // namespace eng
