#include "platform/GalleryPicker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Polls a ticket as the main thread does once per frame, until it is answered.
bool waitAnswered(const platform::PickTicket& ticket) {
    for (int i = 0; i < 20000 && !ticket.answered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ticket.answered();
}

TEST(GalleryPicker, ScriptedAnswersInOrderThenCancels) {
    platform::ScriptedPicker picker({"/photos/a.jpg", "/photos/b.png"});
    std::vector<std::optional<fs::path>> got;
    for (int i = 0; i < 3; ++i) {
        auto ticket = picker.pickImage("Select a image", "image/*");
        ASSERT_TRUE(ticket->answered());
        got.push_back(ticket->picked());
    }
    EXPECT_EQ(got, (std::vector<std::optional<fs::path>>{fs::path("/photos/a.jpg"), fs::path("/photos/b.png"),
                                                         std::nullopt}));
}

TEST(GalleryPicker, ATicketKeepsItsFirstAnswer) {
    platform::PickTicket ticket;
    EXPECT_FALSE(ticket.answered());
    ticket.answer(fs::path("/first.png"));
    ticket.answer(std::nullopt);
    EXPECT_EQ(ticket.picked(), fs::path("/first.png"));
}

// The desktop chooser as a real process: a stand-in program with zenity's contract (the path on
// standard output and status 0 for a pick, status 1 when closed) records its arguments.
TEST(GalleryPicker, TheDesktopChooserRunsAsAProcess) {
    tooltest::ScratchDir dir;
    const fs::path program = dir.path() / "zenity";
    const fs::path args = dir.path() / "args.txt";
    struct Case {
        const char* script;  // what the stand-in does after recording its arguments
        std::optional<fs::path> picked;
    };
    const Case cases[] = {
        {"echo '/home/me/Pictures/cake.jpg'; exit 0", fs::path("/home/me/Pictures/cake.jpg")},
        {"exit 1", std::nullopt},                      // closed with Cancel
        {"echo 'a'; echo 'b'; exit 0", std::nullopt},  // two lines: not one file
        {"exit 0", std::nullopt},                      // nothing printed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        tooltest::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.string() + "'\n" + c.script + "\n");
        fs::permissions(program, fs::perms::owner_all);
        platform::ZenityPicker picker(program);
        auto ticket = picker.pickImage("Select a image", "image/*");
        ASSERT_TRUE(waitAnswered(*ticket));
        EXPECT_EQ(ticket->picked(), c.picked);
    }
    std::ifstream in(args);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"--file-selection", "--title=Select a image",
                                               "--file-filter=Images | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG"}));
}

TEST(GalleryPicker, AMissingChooserProgramIsACancelledPick) {
    platform::ZenityPicker picker("/nonexistent/zenity");
    auto ticket = picker.pickImage("Select a image", "image/*");
    ASSERT_TRUE(waitAnswered(*ticket));
    EXPECT_FALSE(ticket->picked());
}

}  // namespace
