/*
 * Applies text values from a file, the environment and flags to a ConstSettings through one table
 * that maps setting names to its members. The three sources end in set(), so they share the same
 * checks, and a refused value throws SettingsError naming its source. Precedence is not kept here:
 * the last call wins, so the caller's order decides. Numbers stay text until httpLimits converts
 * them.
 */
#include "app/AppSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <toml++/toml.h>

namespace {

// One row of the table: a new setting needs only a row here to be known to the file, the
// environment, flags and the log line.
struct Key {
    const char* name;
    std::string ConstSettings::*field;
    // Makes describe() print a mask instead of the value.
    bool secret;
    // A base address: every address is it followed by a relative path, so it must end in "/".
    bool base = false;
    // A whole number of at most kMaxNumber.
    bool number = false;
};

// Large enough for any rate or time meant, small enough for the client's long.
constexpr unsigned long kMaxNumber = 1'000'000'000;

const std::vector<Key>& keys() {
    // The flags are positional: secret, base, number. probe_url is not a base, since it is a
    // complete page address and need not end in a slash.
    static const std::vector<Key> k{
        {"server_url", &ConstSettings::serverUrl, false, true},
        {"font_server_url", &ConstSettings::fontServerUrl, false, true},
        {"probe_url", &ConstSettings::probeUrl, false},
        {"category_app", &ConstSettings::categoryApp, false},
        {"manifest_name", &ConstSettings::video_data_allJson, false},
        {"test_pass", &ConstSettings::test_pass, true},
        {"home_content_pass", &ConstSettings::homeContent_json_DecriptPass, true},
        {"beat_effect_pass", &ConstSettings::beatEffect_json_DecriptPass, true},
        {"lyrics_text_pass", &ConstSettings::lyricsText_json_DecriptPass, true},
        {"low_speed_limit", &ConstSettings::lowSpeedLimit, false, false, true},
        {"low_speed_time", &ConstSettings::lowSpeedTime, false, false, true},
    };
    return k;
}

// "server_url" becomes "GLIMMORA_SERVER_URL". The cast to unsigned char is needed because toupper
// is undefined for negative values.
std::string envName(const char* key) {
    std::string n = "GLIMMORA_";
    for (const char* p = key; *p; ++p) n += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return n;
}

const Key& keyNamed(const std::string& name) {
    for (auto& key : keys())
        if (name == key.name) return key;
    // A logic_error rather than a SettingsError: the name comes from the calling code, not from
    // the user.
    throw std::logic_error("no setting named " + name);
}

// A base address without its final "/" is refused rather than completed: the value may be a typo
// or a path where the base was meant ("http://host/uploads"), and a "/" added silently would turn
// it into addresses that fail later, far from the setting that caused them.
void set(ConstSettings& s, const Key& key, std::string value, const std::string& source) {
    if (key.base && (value.empty() || value.back() != '/'))
        throw SettingsError(source + ": the base address \"" + value + "\" must end in \"/\" (every address is the " +
                            "base followed by a relative path); write \"" + value + "/\" if that is the server's base");
    if (key.number) {
        // The length is limited before stoul runs, so the conversion fits a 64-bit long.
        // 1000000000 passes, 1000000001 fails the range test, and "-5" and "1.5" fail on their
        // characters.
        const bool digits = !value.empty() && value.size() <= 10 &&
                            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoul(value) > kMaxNumber)
            throw SettingsError(source + ": \"" + value + "\" is not a whole number from 0 to " +
                                std::to_string(kMaxNumber));
    }
    s.*(key.field) = std::move(value);
}

}  // namespace

// An empty variable counts as unset. The file's existence is not checked here; applyFile does
// that.
std::optional<std::filesystem::path> AppSettings::defaultFile() {
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c)
        return std::filesystem::path(c) / "glimmora/settings.toml";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".config/glimmora/settings.toml";
    return std::nullopt;
}

void AppSettings::applyFile(ConstSettings& s, const std::filesystem::path& file, bool required) {
    std::error_code ec;
    // With the error_code form, a path that cannot be examined counts as missing instead of
    // throwing a filesystem error.
    if (!std::filesystem::exists(file, ec)) {
        if (required) throw SettingsError(file.string() + ": no such settings file");
        return;
    }
    toml::table table;
    try {
        table = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        throw SettingsError(file.string() + ": line " + std::to_string(e.source().begin.line) + ": " +
                            std::string(e.description()));
    }
    // Entries are applied one by one, so those before a faulty one are already in s when the
    // exception leaves.
    for (auto&& [k, node] : table) {
        const std::string name(k.str());
        const Key* key = nullptr;
        for (auto& candidate : keys())
            if (name == candidate.name) key = &candidate;
        const std::string line = std::to_string(node.source().begin.line);
        if (!key) throw SettingsError(file.string() + ": line " + line + ": unknown setting '" + name + "'");
        // Empty for a node that is not a string, so server_url = 5 is refused below rather than
        // read as "5".
        auto value = node.value<std::string>();
        // A number may be written as one (low_speed_limit = 1024); set() checks its range.
        if (key->number && node.is_integer()) value = std::to_string(*node.value<std::int64_t>());
        if (!value)
            throw SettingsError(file.string() + ": line " + line + ": '" + name + "' must be a " +
                                (key->number ? "whole number" : "string"));
        set(s, *key, *value, file.string() + ": line " + line + ": " + name);
    }
}

void AppSettings::applyEnvironment(ConstSettings& s, const std::function<const char*(const char*)>& getenv) {
    for (auto& key : keys())
        if (const std::string name = envName(key.name); const char* v = getenv(name.c_str()))
            if (*v) set(s, key, v, name);
}

void AppSettings::applyFlag(ConstSettings& s, const std::string& key, const std::string& value,
                            const std::string& flag) {
    set(s, keyNamed(key), value, flag);
}

platform::HttpClient::Limits AppSettings::httpLimits(const ConstSettings& s) {
    platform::HttpClient::Limits limits;
    // stoul throws on text without digits. set() ensures digits for values that pass through it,
    // so the defaults in ConstSettings must be numeric as well.
    limits.lowSpeedBytesPerSecond = static_cast<long>(std::stoul(s.lowSpeedLimit));
    limits.lowSpeedTime = std::chrono::seconds(std::stoul(s.lowSpeedTime));
    // Checked here and not in set(), because the two values may come from different sources. 1024
    // with time 0 is refused; limit 0 accepts time 0.
    if (limits.lowSpeedBytesPerSecond > 0 && limits.lowSpeedTime.count() < 1)
        throw SettingsError("low_speed_time: a low-speed limit needs a time of at least 1 second");
    return limits;
}

std::string AppSettings::describe(const ConstSettings& s) {
    std::string out;
    for (auto& key : keys()) {
        if (!out.empty()) out += ", ";
        // A secret shows as "(set)" whatever it holds, so the line does not tell whether it is
        // empty.
        out += std::string(key.name) + "=" + (key.secret ? std::string("(set)") : s.*(key.field));
    }
    return out;
}
