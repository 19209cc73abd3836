#pragma once
// The engine's process state — time, input, the screen, caches of sprites and fonts, the audio
// format and voices, the current UI system and renderer, stored settings — lives in one context,
// together with the platform's (PlatformContext). An Engine owns a context and installs it while
// it exists, so a new engine starts from fresh state; code that runs without an engine uses the
// default context, which lasts for the whole process.
//
// Each part of the engine keeps its state in a struct of its own and reaches it through
// EngineContext::currentState<State>() (made on first use), so the context needs to know none of
// them and the folders above this one stay above it.

#include <atomic>

#include "platform/ContextSlots.h"
#include "platform/PlatformContext.h"

namespace eng {

class Engine;

class EngineContext {
public:
    EngineContext() = default;
    ~EngineContext() { slots_.clear(); }  // the engine's state first, then the platform's
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // The installed context, or the default one.
    static EngineContext& current();
    // Makes `next` (and its platform context) current; null: the defaults. Returns the one that
    // was installed before (null: the default). The caller restores it before `next` is gone.
    static EngineContext* install(EngineContext* next);

    template <class T>
    T& state() {
        return slots_.get<T>();
    }
    template <class T>
    static T& currentState() {
        return current().state<T>();
    }
    // The engine that owns this context (null for the default context).
    Engine* engine() const { return engine_; }
    void setEngine(Engine* e) { engine_ = e; }

    // Destroys the engine's and the platform's state now (the owner calls it while the context is
    // still current, so that what is freed then finds the state it reports to).
    void clear() {
        slots_.clear();
        platform_.clear();
    }

private:
    static inline std::atomic<EngineContext*> current_{nullptr};  // null: the default
    platform::PlatformContext platform_;                          // declared first: destroyed last
    platform::ContextSlots slots_;
    Engine* engine_ = nullptr;
};

}  // namespace eng
