#include "content/NameTag.h"

namespace {

bool isWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The word of "[word]" when text is exactly that.
std::string_view bracketedWord(std::string_view text) {
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return {};
    const std::string_view word = text.substr(1, text.size() - 2);
    if (word.size() > NameTag::kMaxTagLength) return {};
    for (char c : word)
        if (!isWordChar(c)) return {};
    return word;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

NameTag NameTag::of(std::string_view name) {
    NameTag out{{}, std::string(name)};
    if (const auto close = name.find(']'); !name.empty() && name.front() == '[' && close != std::string_view::npos) {
        const std::string_view word = bracketedWord(name.substr(0, close + 1));
        const std::string_view rest = trimmed(name.substr(close + 1));
        if (!word.empty() && !rest.empty()) return {std::string(word), std::string(rest)};
    }
    if (const auto open = name.rfind('['); !name.empty() && name.back() == ']' && open != std::string_view::npos) {
        const std::string_view word = bracketedWord(name.substr(open));
        const std::string_view rest = trimmed(name.substr(0, open));
        if (!word.empty() && !rest.empty()) return {std::string(word), std::string(rest)};
    }
    return out;
}
