#pragma once
// Where the content settings come from, later ones winning: the compiled defaults, the settings
// file ($XDG_CONFIG_HOME/glimmora/settings.toml, or the file given), GLIMMORA_* environment
// variables, then command-line flags (applied by the caller).
//
// settings.toml keys and their environment variables:
//   server_url       GLIMMORA_SERVER_URL       content server base address (ends in "/")
//   font_server_url  GLIMMORA_FONT_SERVER_URL  font server base address (ends in "/")
//   probe_url        GLIMMORA_PROBE_URL        connectivity probe page
//   category_app     GLIMMORA_CATEGORY_APP
//   manifest_name    GLIMMORA_MANIFEST_NAME
//   test_pass, home_content_pass, beat_effect_pass, lyrics_text_pass  (GLIMMORA_TEST_PASS, ...)
//   low_speed_limit  GLIMMORA_LOW_SPEED_LIMIT  bytes a second a download must keep up (0: no limit)
//   low_speed_time   GLIMMORA_LOW_SPEED_TIME   for how many seconds it may fall below that
// The two are whole numbers (1024, or "1024" as in the environment); anything else is refused.
// The passwords are never logged. A base address that does not end in "/" is refused wherever it
// comes from (SettingsError naming the source, the value and the fix).

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "content/Const.h"
#include "platform/HttpClient.h"

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AppSettings {
public:
    // The default file, or nullopt when no config folder can be found.
    static std::optional<std::filesystem::path> defaultFile();
    // Applies the file on top of `s`. A missing file is fine unless `required`; a file that does
    // not parse, an unknown key or a value of the wrong kind throws SettingsError naming the
    // file and line.
    static void applyFile(ConstSettings& s, const std::filesystem::path& file, bool required);
    // Applies GLIMMORA_* variables read through `getenv`; throws SettingsError naming the variable.
    static void applyEnvironment(ConstSettings& s, const std::function<const char*(const char*)>& getenv = ::getenv);
    // Applies one command-line value to the setting `key` (a settings.toml key); throws
    // SettingsError naming `flag`.
    static void applyFlag(ConstSettings& s, const std::string& key, const std::string& value, const std::string& flag);
    // The HTTP client's limits the settings give (the client's defaults for the rest).
    static platform::HttpClient::Limits httpLimits(const ConstSettings& s);
    // The settings as a log line, passwords masked.
    static std::string describe(const ConstSettings& s);
};
