// scripts/bench.sh on a folder laid out like build/bench/: CMake's own folder and files beside the
// programs. Every program runs and its exit status is reported; nothing else is run.

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScript = fs::path(GLIMMORA_SOURCE_RESOURCES).parent_path() / "scripts/bench.sh";

void writeProgram(const fs::path& file, const std::string& body) {
    tooltest::writeFile(file, "#!/bin/sh\n" + body + "\n");
    fs::permissions(file, fs::perms::owner_all);
}

TEST(BenchScriptTest, RunsEveryProgramAndReportsEachStatus) {
    tooltest::ScratchDir dir;
    const fs::path benches = dir.path() / "bench";
    fs::create_directories(benches / "CMakeFiles/AlphaBench.dir");  // executable bit, not a program
    tooltest::writeFile(benches / "cmake_install.cmake", "# not executable\n");
    writeProgram(benches / "AlphaBench", "echo alpha ran");
    writeProgram(benches / "BetaBench", "echo beta ran; exit 3");
    writeProgram(benches / "GammaBench", "echo gamma ran");

    struct Case {
        const char* name;
        bool withFailing;
        int status;
    } cases[] = {{"one program fails", true, 1}, {"all succeed", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.withFailing) fs::remove(benches / "BetaBench");
        const tooltest::ToolRun run =
            tooltest::runTool({"/bin/bash", kScript.string()}, "", {{"GLIMMORA_BENCH_DIR", benches.string()}});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // A failing program does not stop the ones after it.
        for (const char* line :
             {"alpha ran", "== AlphaBench: exit status 0", "gamma ran", "== GammaBench: exit status 0"})
            EXPECT_NE(run.out.find(line), std::string::npos) << line << " in:\n" << run.out;
        EXPECT_EQ(run.out.find("beta ran") != std::string::npos, c.withFailing) << run.out;
        EXPECT_EQ(run.out.find("== BetaBench: exit status 3") != std::string::npos, c.withFailing) << run.out;
        EXPECT_EQ(run.err.find("failed: BetaBench (3)") != std::string::npos, c.withFailing) << run.err;
        EXPECT_EQ(run.out.find("CMakeFiles"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("cmake_install"), std::string::npos) << run.out;
    }
}

}  // namespace
