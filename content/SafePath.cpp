/*
 * Turns an address or a catalog name into a local path by string work alone, without touching the
 * disk.
 */
#include "content/SafePath.h"

#include <spdlog/spdlog.h>

std::string SafePath::lastSegment(std::string_view address) {
    const std::size_t end = address.find_first_of("?#");
    // Cut before the slash search, so a slash inside a query does not count: "a/b.png?x=/c" gives
    // "b.png".
    if (end != std::string_view::npos) address = address.substr(0, end);
    const std::size_t slash = address.rfind('/');
    return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

bool SafePath::isSafeSegment(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 keeps the NUL in the set; a bare literal would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> SafePath::join(const std::string& folder, std::string_view name, std::string_view what) {
    if (!isSafeSegment(name)) {
        spdlog::warn("refused {} name '{}': not a plain file name", what, name);
        return std::nullopt;
    }
    // No separator is added, so folder must already end in one.
    return folder + std::string(name);
}

std::optional<std::string> SafePath::cacheFileFor(const std::string& folder, std::string_view address) {
    return join(folder, lastSegment(address), "cache file");
}
