// Settings: file, then environment, then flags; a broken file names its line; secrets stay out
// of the log.

#include <gtest/gtest.h>

#include <map>

#include "app/AppSettings.h"
#include "tools/ToolTestSupport.h"

namespace {

TEST(AppSettingsTest, FileThenEnvironmentOverrideTheDefaults) {
    tooltest::ScratchDir dir;
    const auto file = dir.path() / "settings.toml";
    tooltest::writeFile(file,
                        "server_url = \"http://file.test/\"\nprobe_url = \"http://probe.file/\"\n"
                        "test_pass = \"1111222233334444\"\n");
    ConstSettings s;
    AppSettings::applyFile(s, file, true);
    std::map<std::string, std::string> env{{"GLIMMORA_PROBE_URL", "http://probe.env/"}};
    // The lookup is passed in, so the test supplies its own variables. A null return means the
    // variable is not set and leaves the setting as it was.
    AppSettings::applyEnvironment(s, [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(s.serverUrl, "http://file.test/");
    EXPECT_EQ(s.probeUrl, "http://probe.env/");
    EXPECT_EQ(s.test_pass, "1111222233334444");
    EXPECT_EQ(s.homeContent_json_DecriptPass, "2913487056623194");  // untouched default
    // The description must leave out a pass set by the file as well as one still at its default.
    // The server address must appear, so an empty description would not pass.
    const std::string described = AppSettings::describe(s);
    EXPECT_EQ(described.find("1111222233334444"), std::string::npos);
    EXPECT_EQ(described.find("2913487056623194"), std::string::npos);
    EXPECT_NE(described.find("http://file.test/"), std::string::npos);
}

TEST(AppSettingsTest, BrokenFilesNameTheLine) {
    tooltest::ScratchDir dir;
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"server_url = \"http://a/\"\nprobe_url = \n", "settings.toml: line 2: "},
        {"server_url = \"http://a/\"\n\nserver_rul = \"x\"\n", "settings.toml: line 3: unknown setting 'server_rul'"},
        {"test_pass = 5192746031864250\n", "settings.toml: line 1: 'test_pass' must be a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto file = dir.path() / "settings.toml";
        tooltest::writeFile(file, c.text);
        ConstSettings s;
        try {
            AppSettings::applyFile(s, file, true);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
            // The message may name the key but must not repeat the value, which could be a secret.
            EXPECT_EQ(what.find("5192746031864250"), std::string::npos);
        }
    }
    ConstSettings s;
    // The last argument says whether the file is required: an absent file is accepted with false
    // and throws with true.
    EXPECT_NO_THROW(AppSettings::applyFile(s, dir.path() / "absent.toml", false));
    EXPECT_THROW(AppSettings::applyFile(s, dir.path() / "absent.toml", true), SettingsError);
}

// The HTTP client's low-speed limit: below 1 KiB/s for 30 s unless set; the file and the
// environment set it, in whole numbers; anything else names where it came from.
TEST(AppSettingsTest, TheLowSpeedLimitIsASetting) {
    const platform::HttpClient::Limits defaults = AppSettings::httpLimits(ConstSettings{});
    EXPECT_EQ(defaults.lowSpeedBytesPerSecond, 1024);
    EXPECT_EQ(defaults.lowSpeedTime, std::chrono::seconds(30));

    tooltest::ScratchDir dir;
    const auto file = dir.path() / "settings.toml";
    // The two numbers are what an accepted row must give; a refused row fills them with 0. In the
    // third row the limit 2048 comes from the file and the time 12 from the environment. The
    // second sets only the limit, so the time stays 30.
    struct Case {
        std::string text;
        const char* environment;  // GLIMMORA_LOW_SPEED_TIME, or null
        long bytesPerSecond;
        long seconds;
        const char* refused;  // the error's text, or null
    } cases[] = {
        {"low_speed_limit = 4096\nlow_speed_time = 5\n", nullptr, 4096, 5, nullptr},
        {"low_speed_limit = \"0\"\n", nullptr, 0, 30, nullptr},
        {"low_speed_limit = 2048\n", "12", 2048, 12, nullptr},
        {"low_speed_limit = -1\n", nullptr, 0, 0, "line 1: low_speed_limit: \"-1\" is not a whole number"},
        {"low_speed_time = \"soon\"\n", nullptr, 0, 0, "line 1: low_speed_time: \"soon\" is not a whole number"},
        {"low_speed_time = 1.5\n", nullptr, 0, 0, "line 1: 'low_speed_time' must be a whole number"},
        {"", "9999999999999", 0, 0, "GLIMMORA_LOW_SPEED_TIME: \"9999999999999\" is not a whole number"},
        {"low_speed_time = 0\n", nullptr, 0, 0, "a low-speed limit needs a time of at least 1 second"},
    };
    for (const Case& c : cases) {
        // A null environment is replaced by an empty string, because appending a null pointer to a
        // std::string is undefined.
        SCOPED_TRACE(c.text + (c.environment ? c.environment : ""));
        tooltest::writeFile(file, c.text);
        ConstSettings s;
        // All three steps are inside the try, as a bad value may be refused while reading the
        // file, reading the environment or building the limits.
        try {
            AppSettings::applyFile(s, file, true);
            AppSettings::applyEnvironment(s, [&](const char* name) -> const char* {
                return std::string(name) == "GLIMMORA_LOW_SPEED_TIME" ? c.environment : nullptr;
            });
            const platform::HttpClient::Limits limits = AppSettings::httpLimits(s);
            EXPECT_EQ(c.refused, nullptr) << "accepted";
            EXPECT_EQ(limits.lowSpeedBytesPerSecond, c.bytesPerSecond);
            EXPECT_EQ(limits.lowSpeedTime, std::chrono::seconds(c.seconds));
        } catch (const SettingsError& e) {
            // This has to be an ASSERT: it leaves the test when an accepted row throws, before the
            // null text reaches find().
            ASSERT_NE(c.refused, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
        }
    }
}

}  // namespace
