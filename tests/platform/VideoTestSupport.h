#pragma once
// Real video files for the player tests, made once per test run with the `ffmpeg` command in a
// scratch folder: ffmpeg's test pattern, 160x284 at 30 frames per second for 2 s.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/MediaTestSupport.h"

namespace videotest {

namespace fs = std::filesystem;

inline constexpr int kWidth = 160, kHeight = 284;
inline constexpr double kDurationMs = 2000, kFrameMs = 1000.0 / 30;

// Removed again when the test program exits.
inline const fs::path& scratchDir() {
    struct Scratch {
        fs::path dir = fs::temp_directory_path() / ("glimmora-video-test-" + std::to_string(getpid()));
        Scratch() { fs::create_directories(dir); }
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    };
    static const Scratch scratch;
    return scratch.dir;
}

inline fs::path makeVideo(const std::string& name, bool withSound) {
    const fs::path file = scratchDir() / name;
    if (fs::exists(file)) return file;
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=160x284:rate=30:duration=2";
    if (withSound) cmd += " -f lavfi -i sine=frequency=440:duration=2 -c:a aac -shortest";
    cmd += " -c:v libx264 -pix_fmt yuv420p " + mediatest::quoted(file);
    mediatest::run(cmd);
    return file;
}

inline fs::path silentVideo() { return makeVideo("silent.mp4", false); }
inline fs::path videoWithSound() { return makeVideo("sound.mp4", true); }

inline fs::path writeFile(const std::string& name, const std::string& bytes) {
    const fs::path file = scratchDir() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

}  // namespace videotest
