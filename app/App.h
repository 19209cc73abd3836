#pragma once
// Runs the app: settings, folders, the engine, the app's scene, the frame loop.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct AppOptions {
    bool headless = false;
    std::optional<std::filesystem::path> dataRoot, picturesDir, persistentDir, settingsFile, resourcesDir;
    std::optional<std::string> server, fontServer, probe;
    std::uint64_t frames = 0;  // 0: until the app quits
    double fps = 30;
    bool unpaced = false;
    std::string logLevel = "info";
    std::vector<std::string> dialogAnswers;         // headless: labels of the buttons to press, in order
    std::optional<std::uint64_t> lowMemoryAtFrame;  // headless: raise the low-memory signal then
    std::string scene = "Main";
    std::optional<std::filesystem::path> screenshot;  // headless: PNG of the last frame
    std::vector<std::string> show;                    // scene paths to activate after loading (looking at screens)
    std::vector<std::string> hide;                    // scene paths to deactivate after loading
    // Headless scripts, "FRAME:PATH" each: tap the object at a scene path once FRAME frames have
    // run, and write a PNG of the frame numbered FRAME to a file.
    std::vector<std::string> taps;
    std::vector<std::string> screenshotsAt;
    // Headless scripts, "FRAME:KEY" and "FRAME:TEXT": press a key ("back") and type text into the
    // focused field once FRAME frames have run.
    std::vector<std::string> keys;
    std::vector<std::string> typed;
    // Headless: the frames of those scripts count from the first frame in which the object at this
    // scene path is active (a list row that appears once a catalog has arrived).
    std::optional<std::string> waitFor;
    // Headless: scene paths of texts, each printed whenever it changes.
    std::vector<std::string> printTexts;
    // Headless: the gallery's answers, in order (a pick with none left is cancelled).
    std::vector<std::filesystem::path> picks;
    // Headless gestures, in screenshot pixels (origin top-left): "FRAME:X1,Y1:X2,Y2" drags one
    // finger from one point to the other, "FRAME:X,Y:SCALE" pinches two fingers about a point,
    // their distance going from 200 pixels to 200 x SCALE.
    std::vector<std::string> drags, pinches;
};

// The folder of packaged read-only files: resources/ beside the binary, else the source tree's.
std::filesystem::path defaultResourcesDir();

// Returns the process exit status. Settings and scene errors are reported on standard error.
int runApp(const AppOptions& options);
