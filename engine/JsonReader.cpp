/*
 * Parses JSON only after a linear scan has shown that its brackets nest within the limit. The scan
 * keeps a depth counter and an in-string flag instead of recursing, so deep input costs it no
 * stack. The stream overload gathers its text and hands it to the text overload.
 */
#include "engine/JsonReader.h"

#include <sstream>
#include <string>

namespace eng {

std::size_t findTooDeepNesting(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            // With maxDepth 2, "[[[" returns 2, the third bracket; a depth equal to the limit
            // passes.
            if (++depth > maxDepth) return i;
            break;
        case ']':
        case '}':
            // Stopping at zero keeps stray closers from hiding later openings: "]][[[" still
            // reaches depth 3.
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return std::string_view::npos;
}

void throwJsonTooDeep(std::size_t offset, int maxDepth) {
    throw nlohmann::json::parse_error::create(kJsonTooDeepErrorId, offset + 1,
                                              "nested deeper than " + std::to_string(maxDepth) + " levels", nullptr);
}

nlohmann::json parseJsonLimited(std::string_view text, int maxDepth) {
    if (const std::size_t at = findTooDeepNesting(text, maxDepth); at != std::string_view::npos)
        throwJsonTooDeep(at, maxDepth);
    return nlohmann::json::parse(text);
}

nlohmann::json parseJsonLimited(std::istream& in, int maxDepth) {
    std::ostringstream text;
    text << in.rdbuf();
    const std::string whole = std::move(text).str();
    return parseJsonLimited(std::string_view(whole), maxDepth);
}

}  // namespace eng
