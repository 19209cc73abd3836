// Sharing and rating as the desktop serves them. Headless every request is recorded and nothing
// starts; in the window an address goes to `xdg-open` (here a stand-in program on PATH that
// writes down its arguments), a shared file without a desktop portal opens its folder, and with no
// opener at all the address shows in a toast.

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "chrome/ShareAndRate.h"
#include "platform/ShareSheet.h"
#include "platform/SystemLinks.h"
#include "platform/Toast.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;

// PATH and the session bus as a test wants them, restored afterwards; the window switch on.
struct Desktop {
    tooltest::ScratchDir bin;
    fs::path calls = bin.path() / "calls.txt";
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    explicit Desktop(bool withOpener) {
        if (withOpener) {
            tooltest::writeFile(bin.path() / "xdg-open", "#!/bin/sh\necho \"$@\" >> '" + calls.string() + "'\n");
            fs::permissions(bin.path() / "xdg-open", fs::perms::owner_all);
        }
        ::setenv("PATH", bin.path().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no portal
        platform::SystemLinks::setWindowed(true);
    }
    ~Desktop() {
        platform::SystemLinks::setWindowed(false);
        ::setenv("PATH", oldPath.c_str(), 1);
        if (!oldBus.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", oldBus.c_str(), 1);
    }
    // The opener's calls, once `expected` of them have been written.
    std::vector<std::string> openerCalls(std::size_t expected) {
        std::vector<std::string> lines;
        for (int i = 0; i < 5000 && lines.size() < expected; ++i) {
            lines.clear();
            std::ifstream in(calls);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return lines;
    }
};

const platform::SystemLinks::Record& lastRecord() { return platform::SystemLinks::history().back(); }

TEST(ShareAndRate, TheShareTextAndTheStoreLink) {
    EXPECT_EQ(ShareAndRate::shareText(),
              "Get free Glimmora Video Maker on https://play.google.com/store/apps/details?id=com.glimmora.videomaker");
    EXPECT_EQ(ShareAndRate::storeLink(), "market://details?id=com.glimmora.videomaker");
}

TEST(ShareAndRate, HeadlessEverythingIsRecordedAndNothingStarts) {
    Desktop desktop(true);
    platform::SystemLinks::setWindowed(false);
    ShareAndRate::rateUs();  // no review prompt on a desktop: the store link
    EXPECT_EQ(lastRecord().kind, "open url");
    EXPECT_EQ(lastRecord().detail, "market://details?id=com.glimmora.videomaker");
    EXPECT_EQ(lastRecord().outcome, "recorded");
    ShareAndRate::shareApp();
    EXPECT_EQ(lastRecord().kind, "share");
    EXPECT_EQ(lastRecord().detail, "subject: Share\ntext: " + ShareAndRate::shareText() + "\nfile: ");
    platform::SystemLinks::openUrl("mailto:songs@example.org");
    EXPECT_EQ(lastRecord().detail, "mailto:songs@example.org");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(desktop.calls));
}

TEST(ShareAndRate, InTheWindowAddressesAndSharedFilesGoToTheOpener) {
    Desktop desktop(true);
    ShareAndRate::rateUs();
    EXPECT_EQ(lastRecord().outcome, "xdg-open");
    platform::ShareSheet::show({"", ShareAndRate::shareText(), "/videos/Glimmora_2026_01_01_00_00_00_000.mp4", ""});
    EXPECT_EQ(lastRecord().kind, "share");
    EXPECT_NE(lastRecord().outcome.find("xdg-open of the folder"), std::string::npos) << lastRecord().outcome;
    auto calls = desktop.openerCalls(2);  // two programs of their own: in either order
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"/videos", "market://details?id=com.glimmora.videomaker"}));
}

TEST(ShareAndRate, InTheWindowWithoutAnOpenerTheAddressShowsInAToast) {
    Desktop desktop(false);
    ShareAndRate::rateUs();
    EXPECT_EQ(lastRecord().outcome, "toast");
    ASSERT_FALSE(platform::Toast::history().empty());
    EXPECT_EQ(platform::Toast::history().back().text, "market://details?id=com.glimmora.videomaker");
    EXPECT_TRUE(platform::Toast::history().back().longDuration);
}

}  // namespace
