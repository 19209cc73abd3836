#include "engine/Assets.h"

#include <malloc.h>

#include <spdlog/spdlog.h>

namespace eng {

int Assets::addCache(std::string name, Releaser releaser) {
    caches_.push_back(Cache{++nextId_, std::move(name), std::move(releaser)});
    return nextId_;
}

void Assets::removeCache(int id) {
    std::erase_if(caches_, [id](const Cache& c) { return c.id == id; });
}

std::size_t Assets::unloadUnused() {
    ++unloads_;
    std::size_t released = 0;
    auto caches = caches_;
    for (auto& c : caches) released += c.release();
    spdlog::debug("released {} unreferenced assets", released);
    return released;
}

void Assets::collectGarbage() { ::malloc_trim(0); }

}  // namespace eng
