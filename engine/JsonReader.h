#pragma once
// Reading JSON that comes from outside the program (catalogs, manifests, scene and package
// files, stored settings): nesting is limited before the text reaches the JSON library, whose
// copies and destruction recurse once per level, so a document of a few hundred kilobytes of
// "[" cannot exhaust the stack. A document nested too deeply is refused with the same error as
// any other text that is not valid JSON.

#include <iosfwd>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

// Deep enough for every document we write (scenes nest two levels per object level), far below
// what the stack can take.
inline constexpr int kJsonMaxDepth = 512;
// The id of the parse_error thrown for a document nested too deeply.
inline constexpr int kJsonTooDeepErrorId = 120;

// Parses text as JSON. Throws nlohmann::json::parse_error when it is not valid JSON or when
// arrays and objects nest deeper than maxDepth (that error has id kJsonTooDeepErrorId and the
// byte offset of the bracket that went too deep).
nlohmann::json parseJsonLimited(std::string_view text, int maxDepth = kJsonMaxDepth);
// The whole stream, read first.
nlohmann::json parseJsonLimited(std::istream& in, int maxDepth = kJsonMaxDepth);

// Parses text into a SAX handler (nlohmann::json_sax) after the same nesting check; returns what
// nlohmann::json::sax_parse returns (false when the handler stopped or met a syntax error).
template <class Sax>
bool saxParseJsonLimited(std::string_view text, Sax& sax, int maxDepth = kJsonMaxDepth);

// The byte offset of the first "[" or "{" that opens level maxDepth + 1, or npos. Brackets
// inside strings (with their escapes) do not count; unbalanced text is left to the parser.
std::size_t findTooDeepNesting(std::string_view text, int maxDepth);

[[noreturn]] void throwJsonTooDeep(std::size_t offset, int maxDepth);

template <class Sax>
bool saxParseJsonLimited(std::string_view text, Sax& sax, int maxDepth) {
    if (const std::size_t at = findTooDeepNesting(text, maxDepth); at != std::string_view::npos)
        throwJsonTooDeep(at, maxDepth);
    return nlohmann::json::sax_parse(text, &sax);
}

}  // namespace eng
