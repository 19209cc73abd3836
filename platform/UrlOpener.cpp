#include "platform/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include <spdlog/spdlog.h>

extern char** environ;

namespace platform {

namespace {

// Starts "xdg-open URL" and reaps it on a thread of its own, so that the opener (which returns
// once the address is handed to the desktop) leaves no zombie behind.
bool startOpener(const std::string& url) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

bool UrlOpener::open(const std::string& url) {
    state().history.push_back(url);
    if (!state().launching) {
        spdlog::info("open address: {}", url);
        return true;
    }
    if (startOpener(url)) {
        spdlog::info("open address: {} (xdg-open)", url);
        return true;
    }
    spdlog::warn("open address: {}: no system opener (xdg-open) on the PATH", url);
    return false;
}

}  // namespace platform
