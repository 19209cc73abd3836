#pragma once
// The platform's process state (host folder overrides, toasts shown, dialogs, permission
// requests) lives in a context, so that a new context starts like a new process. One context is
// current at a time: the engine installs its own while it runs; code that runs without one (tools,
// platform tests) uses the default context, which lasts for the whole process.

#include <atomic>

#include "platform/ContextSlots.h"

namespace platform {

class PlatformContext {
public:
    PlatformContext() = default;
    PlatformContext(const PlatformContext&) = delete;
    PlatformContext& operator=(const PlatformContext&) = delete;

    // The installed context, or the default one.
    static PlatformContext& current();
    // Makes `next` current (null: the default) and returns the one that was installed before
    // (null: the default). The caller restores it before `next` is destroyed.
    static PlatformContext* install(PlatformContext* next);

    // This context's state of one kind (see ContextSlots).
    template <class T>
    T& state() {
        return slots_.get<T>();
    }
    // Of the current context.
    template <class T>
    static T& currentState() {
        return current().state<T>();
    }

    // Destroys this context's state now (the owner calls it while the context is still current).
    void clear() { slots_.clear(); }

private:
    static inline std::atomic<PlatformContext*> current_{nullptr};  // null: the default
    ContextSlots slots_;
};

}  // namespace platform
