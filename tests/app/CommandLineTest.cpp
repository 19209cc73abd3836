// The glimmora command line, run as a process: flags, a headless run of N frames, bad input.

#include <gtest/gtest.h>

#include "app/AppHarness.h"
#include "platform/ImageCodec.h"
#include "tools/ContentServer.h"
#include "tools/ToolTestSupport.h"

namespace {

using tooltest::runTool;
namespace fs = std::filesystem;

TEST(CommandLineTest, HelpListsEveryFlagAndUnknownFlagsAreErrors) {
    auto help = runTool({GLIMMORA_APP_BINARY, "--help"}, "");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--headless", "--data-root", "--pictures-dir", "--server", "--font-server", "--probe",
                             "--frames", "--unpaced", "--settings", "--answer", "--low-memory-at-frame"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    auto bad = runTool({GLIMMORA_APP_BINARY, "--headless", "--frobnicate"}, "");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("frobnicate"), std::string::npos);
}

TEST(CommandLineTest, HeadlessRunStartsUpProbesAndQuitsWithStatusZero) {
    tooltest::ScratchDir dir, site;
    tooltest::writeFile(site.path() / "index.html", "up");
    tools::ContentServer server({site.path(), "127.0.0.1", 0});
    server.start();
    const auto data = dir.path() / "data", pictures = dir.path() / "pictures";
    auto run =
        runTool({GLIMMORA_APP_BINARY, "--headless", "--data-root", data.string(), "--pictures-dir", pictures.string(),
                 "--server", server.baseUrl(), "--font-server", server.baseUrl(), "--probe", server.baseUrl(),
                 "--frames", "60", "--fps", "60", "--settings", (dir.path() / "none.toml").string()},
                "");
    // An explicitly named settings file must exist.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("none.toml"), std::string::npos);

    run = runTool({GLIMMORA_APP_BINARY, "--headless", "--data-root", data.string(), "--pictures-dir", pictures.string(),
                   "--server", server.baseUrl(), "--font-server", server.baseUrl(), "--probe", server.baseUrl(),
                   "--frames", "60", "--fps", "60"},  // paced: one second, time for the probe
                  "", {{"XDG_CONFIG_HOME", dir.path().string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("frames run: 60 (1 s of app time)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("connectivity: online"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("data root: " + data.string()), std::string::npos);
    EXPECT_TRUE(fs::is_directory(data / "00HomeData"));
    EXPECT_TRUE(fs::is_directory(pictures / "Glimmora Video Maker"));
}

TEST(CommandLineTest, HeadlessScriptsTapObjectsAndWriteTheFramesAsked) {
    tooltest::ScratchDir dir;
    // A category catalog from an earlier run keeps the offline scene where it is (no dialog).
    tooltest::writeFile(dir.path() / "data/00TestData/homecategory.json",
                        R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})");
    const auto base = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{GLIMMORA_APP_BINARY,
                                      "--headless",
                                      "--unpaced",
                                      "--frames",
                                      "12",
                                      "--data-root",
                                      (dir.path() / "data").string(),
                                      "--pictures-dir",
                                      (dir.path() / "pictures").string(),
                                      "--probe",
                                      apptest::closedPortUrl(),
                                      "--hide",
                                      "Canvas/SplashScreen"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTool(args, "", {{"XDG_CONFIG_HOME", dir.path().string()}});
    };
    for (const char* bad : {"Canvas/MainScreen", "x:Canvas", "5:", ":Canvas"}) {
        auto run = base({"--tap", bad});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find("--tap wants FRAME:VALUE"), std::string::npos) << run.err;
    }
    auto missing = base({"--tap", "2:Canvas/NoSuchButton"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("NoSuchButton"), std::string::npos) << missing.err;

    // The drawer is shut in frame 2 and open in frame 10, after the tap of frame 3.
    const fs::path before = dir.path() / "before.png", after = dir.path() / "after.png";
    auto run = base({"--screenshot-at", "2:" + before.string(), "--tap", "3:Canvas/MainScreen/TopBar/DrawerButton",
                     "--screenshot-at", "10:" + after.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::exists(before) && fs::exists(after));
    // Where the drawer's bright header lands, left of the middle below the top bar.
    const auto brightness = [](const fs::path& png) {
        const platform::Image image = platform::decodeImageFile(png);
        const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(150) * image.width + 400) * 4];
        return p[0] + p[1] + p[2];
    };
    EXPECT_GT(brightness(after), brightness(before) + 150);
}

TEST(CommandLineTest, BrokenSettingsFileStopsWithItsLine) {
    tooltest::ScratchDir dir;
    tooltest::writeFile(dir.path() / "glimmora" / "settings.toml", "server_url = \"http://a/\"\nprobe_url = [\n");
    auto run =
        runTool({GLIMMORA_APP_BINARY, "--headless", "--frames", "1", "--data-root", (dir.path() / "data").string()}, "",
                {{"XDG_CONFIG_HOME", dir.path().string()}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("settings.toml: line 2"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

}  // namespace
