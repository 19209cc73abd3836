#pragma once
// Running the `ffmpeg` command for the packers, without a shell: names from source files reach
// ffmpeg as plain arguments and can never act as shell syntax.

#include <string>
#include <vector>

namespace tools {

class FfmpegCommand {
public:
    // Runs "ffmpeg -nostdin -hide_banner -loglevel error -y ARGUMENTS" and waits for it; throws
    // std::runtime_error when it cannot start or does not end with status 0 (naming the command).
    static void run(std::vector<std::string> arguments);
};

}  // namespace tools
