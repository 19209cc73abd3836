// Settings: file, then environment, then flags; a broken file names its line; secrets stay out
// of the log.

#include <gtest/gtest.h>

#include <map>

#include "app/AppSettings.h"
#include "tools/ToolTestSupport.h"

namespace {

// The probe address is in both sources, so the environment must win; the server address is only in
// the file and must survive the environment step.
TEST(AppSettingsTest, FileThenEnvironmentOverrideTheDefaults) {
    tooltest::ScratchDir dir;
    const auto file = dir.path() / "settings.toml";
    tooltest::writeFile(file,
                        "server_url = \"http://file.test/\"\nprobe_url = \"http://probe.file/\"\n"
                        "test_pass = \"1111222233334444\"\n");
    ConstSettings s;
    AppSettings::applyFile(s, file, true);
    std::map<std::string, std::string> env{{"GLIMMORA_PROBE_URL", "http://probe.env/"}};
    // Stands in for getenv, with nullptr for an unset name. The returned pointer refers to a
    // string inside env, which outlives the call.
    AppSettings::applyEnvironment(s, [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(s.serverUrl, "http://file.test/");
    EXPECT_EQ(s.probeUrl, "http://probe.env/");
    EXPECT_EQ(s.test_pass, "1111222233334444");
    EXPECT_EQ(s.homeContent_json_DecriptPass, "2913487056623194");  // untouched default
    // Neither the password from the file nor the one left at its default may appear, while plain
    // addresses still do.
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
            // Records a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
            // Matters for the last case: the message names the key but must not quote the rejected
            // value.
            EXPECT_EQ(what.find("5192746031864250"), std::string::npos);
        }
    }
    // The last argument says whether the file is required: an absent optional file is passed over,
    // an absent required one throws.
    ConstSettings s;
    EXPECT_NO_THROW(AppSettings::applyFile(s, dir.path() / "absent.toml", false));
    EXPECT_THROW(AppSettings::applyFile(s, dir.path() / "absent.toml", true), SettingsError);
}

}  // namespace
