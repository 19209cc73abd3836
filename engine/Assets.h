#pragma once
// Loaded assets that the engine can let go of: each cache registers a function that releases
// the entries nobody references any more and returns how many it released. The app calls
// unloadUnused() after a recording, after a crop hand-over and on low memory.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/Subscription.h"

namespace eng {

class Assets {
public:
    using Releaser = std::function<std::size_t()>;
    // The cache is asked while the subscription is held.
    [[nodiscard]] static Subscription addCache(std::string name, Releaser releaser);
    // Releases every unreferenced asset of every cache; returns the number released.
    static std::size_t unloadUnused();
    // Returns freed memory to the system where the allocator holds on to it.
    static void collectGarbage();
    static int unloadCount() { return state().unloads; }

private:
    struct Cache {
        int id;
        std::string name;
        Releaser release;
    };
    struct State {
        std::shared_ptr<std::vector<Cache>> caches = std::make_shared<std::vector<Cache>>();
        int nextId = 0;
        int unloads = 0;
    };
    static State& state() { return EngineContext::currentState<State>(); }
};

}  // namespace eng
