// The desktop portal's file chooser against a portal of our own on a private session bus: what
// the chooser is asked (title, one image filter, a single modal pick), how each answer becomes the
// ticket's (a local file, cancelled, ended, not a local file), a picker going away while the
// chooser is open, and the chain that falls back to zenity and then to nothing.

#include "platform/PortalPicker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/FakePortal.h"

namespace {

namespace fs = std::filesystem;
using portaltest::FakePortal;
using portaltest::PrivateBus;

// Polls up to 20000 times with a 1 ms sleep, so an answer has at least 20 seconds to arrive before
// the test gives up. The final read decides the result, so an answer landing during the last sleep
// still counts.
bool waitAnswered(const platform::PickTicket& ticket) {
    for (int i = 0; i < 20000 && !ticket.answered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ticket.answered();
}

// Runs one pick per row against a portal primed with that row's reply, then checks both the
// ticket's result and the request the portal recorded.
TEST(PortalPicker, EachAnswerOfTheChooserBecomesThePick) {
    struct Case {
        const char* what;
        FakePortal::Reply reply;
        std::optional<fs::path> picked;
    };
    // A zero code alone doesn't make a pick: the reply must also hold a local file URI that
    // decodes. In the first row %20 becomes a space and %2B a plus, giving "My Cake+1.jpg"; "%2"
    // lacks its second hex digit, so that row yields nothing.
    const Case cases[] = {
        {"picked", {0, {"file:///home/me/Pictures/My%20Cake%2B1.jpg"}}, fs::path("/home/me/Pictures/My Cake+1.jpg")},
        {"picked, localhost", {0, {"file://localhost/srv/a.png"}}, fs::path("/srv/a.png")},
        {"cancelled by the user", {1, {}}, std::nullopt},
        {"ended otherwise", {2, {}}, std::nullopt},
        {"not a local file", {0, {"https://example.com/a.png"}}, std::nullopt},
        {"a bad escape", {0, {"file:///a%2"}}, std::nullopt},
        {"no file at all", {0, {}}, std::nullopt},
    };
    PrivateBus bus;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new portal for each row keeps the recorded calls separate, which is why exactly one is
        // expected below.
        FakePortal portal(bus, c.reply);
        std::string why;
        auto picker = platform::PortalPicker::connect(&why);
        ASSERT_TRUE(picker) << why;
        auto ticket = picker->pickImage("Select a image", "image/*");
        // Five of the seven rows expect no path, so the ticket must be known to be answered before
        // an empty pick means anything.
        ASSERT_TRUE(waitAnswered(*ticket));
        EXPECT_EQ(ticket->picked(), c.picked);
        const auto calls = portal.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].title, "Select a image");
        EXPECT_TRUE(calls[0].modal);
        EXPECT_FALSE(calls[0].multiple);
        EXPECT_EQ(calls[0].filterLabels, std::vector<std::string>{"Images"});
        EXPECT_EQ(calls[0].filterTypes, (std::vector<std::string>{"1:image/png", "1:image/jpeg"}));
        EXPECT_FALSE(calls[0].token.empty());
    }
}

TEST(PortalPicker, APickerGoingAwayClosesTheOpenChooser) {
    PrivateBus bus;
    FakePortal portal(bus, {.silent = true});
    auto picker = platform::PortalPicker::connect();
    ASSERT_TRUE(picker);
    auto ticket = picker->pickImage("Select a image", "image/*");
    // The request must have reached the portal before the picker is dropped, or there would be no
    // open chooser to close.
    for (int i = 0; i < 20000 && portal.calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(portal.calls().size(), 1u);
    EXPECT_FALSE(ticket->answered());
    picker.reset();
    // Checked without waiting: destroying the picker must itself answer the ticket, which outlives
    // it, with no pick.
    EXPECT_TRUE(ticket->answered());
    EXPECT_FALSE(ticket->picked());
    // The close reaches the portal separately, so it is polled for.
    for (int i = 0; i < 20000 && portal.closed().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(portal.closed().size(), 1u);
    // The closed request's path ends in the token sent with the call, which ties the close to this
    // very chooser.
    EXPECT_TRUE(portal.closed()[0].ends_with("/" + portal.calls()[0].token));
}

// The desktop's chooser: the portal where the bus has one, else zenity on the PATH, else none.
TEST(PortalPicker, TheChainFallsBackFromThePortalToZenityToNothing) {
    tooltest::ScratchDir dir;
    const fs::path withZenity = dir.path() / "with", without = dir.path() / "without";
    tooltest::writeFile(withZenity / "zenity", "#!/bin/sh\nexit 1\n");
    fs::permissions(withZenity / "zenity", fs::perms::owner_all);
    fs::create_directories(without);
    // Copied into a string because the setenv calls below may invalidate the pointer getenv
    // returns.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> sessionBefore = session ? std::optional<std::string>(session) : std::nullopt;
    struct Case {
        const char* what;
        bool bus, portal;
        const fs::path& folder;
        const char* chooser;  // null: none
    };
    const Case cases[] = {
        {"a portal on the bus", true, true, withZenity, "portal"},
        {"a bus without a portal", true, false, withZenity, "zenity"},
        {"no session bus", false, false, withZenity, "zenity"},
        {"nothing at all", true, false, without, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the portal so that the portal, which is built on the bus, is destroyed
        // first.
        std::optional<PrivateBus> bus;
        std::optional<FakePortal> portal;
        if (c.bus) bus.emplace();
        if (c.portal) portal.emplace(*bus, FakePortal::Reply{});
        if (!c.bus) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("PATH", c.folder.c_str(), 1);
        // PATH holds only the row's folder during this call, so a zenity installed on the machine
        // can't be found. It is put back before the checks, since a failed ASSERT leaves the test
        // at once.
        auto chooser = platform::GalleryPicker::desktopChooser();
        ::setenv("PATH", path.c_str(), 1);
        if (c.chooser) {
            ASSERT_TRUE(chooser);
            EXPECT_EQ(chooser->name(), c.chooser);
        } else {
            EXPECT_FALSE(chooser);
        }
    }
    if (sessionBefore) ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBefore->c_str(), 1);
}

}  // namespace
