/*
 * Starts ffmpeg, found through PATH, as a child process and blocks until it ends; a child killed
 * by a signal counts as failed, like one with a non-zero status.
 */
#include "tools/FfmpegCommand.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace tools {

void FfmpegCommand::run(std::vector<std::string> arguments) {
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    args.insert(args.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The spawn reads argv up to a null pointer. The other pointers borrow the strings in args, so
    // args must not change from here on.
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run ffmpeg (is it installed?)");
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR alone repeats it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
        throw std::runtime_error("ffmpeg failed: " + command);
    }
}

}  // namespace tools
