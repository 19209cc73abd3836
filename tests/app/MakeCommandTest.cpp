// `glimmora make` as a process against the content server on 127.0.0.1 with a small packed site:
// its errors, each one line with exit status 1 and nothing in the output folder.

#include <gtest/gtest.h>

#include "app/AppHarness.h"
#include "tools/ContentServer.h"
#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;

class MakeCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tooltest::ScratchDir();
        tools::SampleSitePacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "make_site.json", dir_->path() / "site");
        server_ = new tools::ContentServer({dir_->path() / "site", "127.0.0.1", 0});
        server_->start();
        tooltest::writeFile(dir_->path() / "not_a_photo.png", "plain text");
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
        server_ = nullptr;
        dir_ = nullptr;
    }
    static std::string url() { return server_->baseUrl(); }

    // One run on fresh folders under `run`.
    static tooltest::ToolRun make(const fs::path& run, std::vector<std::string> args,
                                  const std::string& server = url()) {
        std::vector<std::string> argv{GLIMMORA_APP_BINARY, "make",
                                      "--server",          server,
                                      "--data-root",       (run / "data").string(),
                                      "--pictures-dir",    (run / "pictures").string(),
                                      "--progress",        "lines"};
        argv.insert(argv.end(), args.begin(), args.end());
        return tooltest::runTool(argv, "", {{"XDG_CONFIG_HOME", run.string()}});
    }
    static fs::path output(const fs::path& run) { return run / "pictures" / "Glimmora Video Maker"; }
    static std::vector<fs::path> filesIn(const fs::path& folder) {
        std::vector<fs::path> out;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
        return out;
    }
    static std::string lastLine(const std::string& text) {
        std::string t = text;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
    }

    static tooltest::ScratchDir* dir_;
    static tools::ContentServer* server_;
};
tooltest::ScratchDir* MakeCommandTest::dir_ = nullptr;
tools::ContentServer* MakeCommandTest::server_ = nullptr;

TEST_F(MakeCommandTest, EachErrorIsOneLineAndLeavesNoVideo) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool reachable;
        const char* says;
    };
    const std::vector<Case> cases{
        {"unknown",
         {"--template", "Goldn Wishes"},
         true,
         "no template \"Goldn Wishes\"; near names: \"Golden Wishes\""},
        {"ambiguous",
         {"--template", "GOLDEN WISHES"},
         true,
         "is ambiguous: \"Golden Wishes (golden_wishes_package)\", \"Golden wishes (golden_two_package)\""},
        {"bad photo",
         {"--template", "Golden Wishes", "--photo", (dir_->path() / "not_a_photo.png").string()},
         true,
         "cannot read the photo"},
        {"missing photo",
         {"--template", "Golden Wishes", "--photo", (dir_->path() / "none.png").string()},
         true,
         "cannot read the photo"},
        {"unreachable", {"--template", "Golden Wishes"}, false, "cannot be reached"},
        {"unbuilt option", {"--template", "Golden Wishes", "--font", "Serif"}, true, "--font is not available yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path run = dir_->path() / (std::string("error ") + c.what);
        const tooltest::ToolRun made = make(run, c.args, c.reachable ? url() : apptest::closedPortUrl());
        EXPECT_EQ(made.status, 1);
        EXPECT_NE(lastLine(made.err).find(c.says), std::string::npos) << made.err;
        EXPECT_EQ(lastLine(made.err).rfind("glimmora make: ", 0), 0u) << made.err;
        EXPECT_TRUE(filesIn(output(run)).empty());
    }
}

}  // namespace
