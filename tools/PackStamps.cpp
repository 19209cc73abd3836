/*
 * Loads the last packing's stamps once, answers digest queries from them, and saves only what was
 * recorded since, so an asset not recorded in this packing drops out of the file.
 */
#include "tools/PackStamps.h"

#include <spdlog/spdlog.h>

#include "engine/JsonReader.h"
#include "platform/Crypto.h"
#include "tools/FileBytes.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

PackStamps::PackStamps(fs::path file, const std::string& what) : file_(std::move(file)) {
    if (!fs::exists(file_)) return;
    try {
        previous_ = eng::parseJsonLimited(FileBytes::read(file_));
    } catch (const std::exception& e) {
        spdlog::warn("{}: unreadable ({}); every {} is made again", file_.string(), e.what(), what);
    }
    // A document can parse and still be an array or a number, but lookups by asset name need an
    // object.
    if (!previous_.is_object()) previous_ = json::object();
}

std::string PackStamps::previousDigest(const std::string& asset) const {
    const auto at = previous_.find(asset);
    if (at == previous_.end()) return "";
    if (at->is_string()) return at->get<std::string>();
    if (at->is_object()) {
        const auto digest = at->find("digest");
        if (digest != at->end() && digest->is_string()) return digest->get<std::string>();
    }
    // A digest has 64 characters, so the empty string can never match one.
    return "";
}

void PackStamps::save() const { FileBytes::write(file_, current_.dump(2)); }

std::string PackStamps::digestOf(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (auto b : platform::sha256(bytes)) {
        // High four bits first: byte 0x3A gives "3a".
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

}  // namespace tools
