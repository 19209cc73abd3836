// The app in its window, as a newcomer starts it (no flags but its folders), on a virtual X display:
// the splash screen goes after its seconds, Escape on the home screen opens the exit popup, and a
// click on its "Yes" quits with status 0. Skipped where Xvfb or xdotool is not installed
// (scripts/install-deps.sh installs both).

#include <gtest/gtest.h>

#include <cstdio>

#include "app/AppHarness.h"
#include "tools/ToolTestSupport.h"

namespace {

using tooltest::runTool;
namespace fs = std::filesystem;

// The program's path on the PATH, empty when it is not installed.
std::string installed(const std::string& program) {
    const auto found = runTool({"/bin/sh", "-c", "command -v " + program}, "");
    return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : "";
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(WindowTest, SplashThenHomeEscapeOpensTheExitPopupAndYesQuits) {
    const std::string xvfbPath = installed("Xvfb"), xdotool = installed("xdotool");
    if (xvfbPath.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb or xdotool not installed";
    // A portrait screen; Xvfb writes the display number it took to its standard output.
    tooltest::ChildProcess xvfb({xvfbPath, "-displayfd", "1", "-screen", "0", "1080x1920x24", "-nolisten", "tcp"});
    const auto number = xvfb.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(number) << "Xvfb gave no display";
    const std::string display = ":" + trimmed(*number);

    tooltest::ScratchDir dir;
    tooltest::writeFile(dir.path() / "data/00TestData/homecategory.json",
                        R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})");
    // Under the leak checker: the desktop's message bus library, which SDL loads for the window,
    // keeps a buffer to the end of the process; that is the bus library's, not the app's.
    tooltest::writeFile(dir.path() / "leaks.supp", "leak:libdbus-1.so\n");
    const std::map<std::string, std::optional<std::string>> env{
        {"DISPLAY", display},
        {"XDG_CONFIG_HOME", dir.path().string()},
        {"SDL_VIDEODRIVER", std::nullopt},
        {"LSAN_OPTIONS", "suppressions=" + (dir.path() / "leaks.supp").string()}};
    tooltest::ChildProcess app({GLIMMORA_APP_BINARY, "--data-root", (dir.path() / "data").string(), "--pictures-dir",
                                (dir.path() / "pictures").string(), "--probe", apptest::closedPortUrl()},
                               env);
    // Bounds, not measures: the splash screen stays for 8 seconds of the window's real time.
    ASSERT_TRUE(app.waitForError("splash screen done", std::chrono::seconds(90))) << app.err();
    EXPECT_EQ(app.err().find("back: exit popup"), std::string::npos);

    const auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), xdotool);
        return runTool(args, "", env);
    };
    const auto found = xdo({"search", "--sync", "--name", "Glimmora Video Maker"});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::string window = trimmed(found.out.substr(0, found.out.find('\n')));
    ASSERT_EQ(xdo({"windowfocus", "--sync", window}).status, 0);
    ASSERT_EQ(xdo({"key", "--window", window, "Escape"}).status, 0);
    ASSERT_TRUE(app.waitForError("back: exit popup", std::chrono::seconds(30))) << app.err();

    // "Yes" sits at (490, 760) of the 720 × 1280 frame, which fills the portrait window.
    const auto geometry = xdo({"getwindowgeometry", window});
    const auto at = geometry.out.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry.out;
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &w, &h), 2) << geometry.out;
    const int x = w * 490 / 720, y = h * 760 / 1280;
    ASSERT_EQ(xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}).status, 0);
    const auto status = app.waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the app did not quit: " << app.err();
    EXPECT_EQ(*status, 0) << app.err();
}

}  // namespace
