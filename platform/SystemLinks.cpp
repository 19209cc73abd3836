/*
 * Passes addresses to the desktop's opener and keeps a log of what was asked. openUrl() looks up
 * the opener with findProgram(), starts it with launchDetached() and falls back to a toast if
 * either fails; each outcome goes through record().
 */
#include "platform/SystemLinks.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/LogText.h"
#include "platform/Toast.h"

extern char** environ;

namespace platform {

void SystemLinks::record(Record r) {
    // Logged before the move below empties `r`. Only the log line gets the printable() form; the
    // history keeps the detail as given.
    spdlog::info("system request: {} {} ({})", r.kind, printable(r.detail), r.outcome);
    state().history.push_back(std::move(r));
}

std::string SystemLinks::findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry is skipped, not taken as the current directory.
        if (dir.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

bool SystemLinks::launchDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path, such as findProgram() returns.
    // Success means the program started, not that it did its work.
    if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reaped on a thread of its own, so that the program can take as long as it likes.
    std::thread([pid] {
        // Without this wait the finished child would stay a zombie; `pid` is captured by value
        // because the caller has returned by then.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void SystemLinks::openUrl(const std::string& url) {
    if (!windowed()) {
        record({"open url", url, "recorded"});
        return;
    }
    if (const std::string opener = findProgram("xdg-open"); !opener.empty() && launchDetached({opener, url})) {
        record({"open url", url, "xdg-open"});
        return;
    }
    // No way to open it here: the address itself, so that the user can take it elsewhere.
    Toast::show(url, true);
    record({"open url", url, "toast"});
}

void SystemLinks::showReviewPrompt() { record({"review", "", windowed() ? "none on this desktop" : "recorded"}); }

}  // namespace platform
