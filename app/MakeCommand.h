#pragma once
// `glimmora make`: one video from the command line. The app's own scene runs headless and the
// driver goes the user's road through it by taps: the home list, the template's install and
// opening, the photos and their crops, the name, saving, and the wait for the recording.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct MakeOptions {
    std::string templateName;
    std::vector<std::filesystem::path> photos;
    std::optional<std::string> name, music, lyricsTheme, magicTheme, font, filter, transition;
    // "FROM,TO" in seconds: the window of the music (the --music track's, else the template's)
    // cut in the trim screen.
    std::optional<std::string> trim;
    std::optional<std::string> server;
    std::optional<std::filesystem::path> dataRoot, picturesDir;
    std::string progress = "auto";  // auto, bar, lines or none
    std::string logLevel = "warn";
};

// Returns the exit status: 0 with the MP4's path as the last line on standard output, 1 with one
// clear line on standard error.
int runMake(const MakeOptions& options);
