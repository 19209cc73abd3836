#pragma once
// Outside text (entry names, request paths) made safe for a log line or message: control
// characters, backslashes, quotes and bytes outside ASCII are written as \xNN, so that a hostile
// name cannot forge log lines.

#include <string>
#include <string_view>

namespace platform {

inline std::string printable(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

}  // namespace platform
