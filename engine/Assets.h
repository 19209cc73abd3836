#pragma once
// Loaded assets that the engine can let go of: each cache registers a function that releases
// the entries nobody references any more and returns how many it released. The app calls
// unloadUnused() after a recording, after a crop hand-over and on low memory.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace eng {

class Assets {
public:
    using Releaser = std::function<std::size_t()>;
    static int addCache(std::string name, Releaser releaser);
    static void removeCache(int id);
    // Releases every unreferenced asset of every cache; returns the number released.
    static std::size_t unloadUnused();
    // Returns freed memory to the system where the allocator holds on to it.
    static void collectGarbage();
    static int unloadCount() { return unloads_; }

private:
    struct Cache {
        int id;
        std::string name;
        Releaser release;
    };
    static inline std::vector<Cache> caches_;
    static inline int nextId_ = 0;
    static inline int unloads_ = 0;
};

}  // namespace eng
