/*
 * Keeps the release functions in a shared vector, while each subscription holds a weak pointer and
 * an id, so it can be dropped after that state is gone.
 */
#include "engine/Assets.h"

#include <malloc.h>

#include <spdlog/spdlog.h>

namespace eng {

Subscription Assets::addCache(std::string name, Releaser releaser) {
    State& s = state();
    const int id = ++s.nextId;
    s.caches->push_back(Cache{id, std::move(name), std::move(releaser)});
    return Subscription([weak = std::weak_ptr<std::vector<Cache>>(s.caches), id] {
        if (auto caches = weak.lock()) std::erase_if(*caches, [id](const Cache& c) { return c.id == id; });
    });
}

std::size_t Assets::unloadUnused() {
    State& s = state();
    ++s.unloads;
    std::size_t released = 0;
    // Loops over a copy, so a releaser that adds or drops a cache cannot invalidate the iteration.
    auto caches = *s.caches;
    for (auto& c : caches) released += c.release();
    spdlog::debug("released {} unreferenced assets", released);
    return released;
}

void Assets::collectGarbage() { ::malloc_trim(0); }

}  // namespace eng
