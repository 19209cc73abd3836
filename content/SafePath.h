#pragma once
// Local file and folder names taken from addresses and catalog values. Such a name must be one
// plain path segment: never empty, ".", "..", nor holding a separator or a NUL, so that joining
// it to a cache folder can never lead anywhere else.

#include <optional>
#include <string>
#include <string_view>

class SafePath {
public:
    // The last path segment of an address, without query or fragment ("a/b.png?v=2" -> "b.png").
    static std::string lastSegment(std::string_view address);
    static bool isSafeSegment(std::string_view name);
    // folder + name when the name is safe; nullopt (and a log line naming `what`) otherwise.
    static std::optional<std::string> join(const std::string& folder, std::string_view name, std::string_view what);
    // folder + last segment of address, checked the same way.
    static std::optional<std::string> cacheFileFor(const std::string& folder, std::string_view address);
};
