#pragma once
// The engine: one scene, the clock, the HTTP client and the frame loop. Each frame runs, in
// order: time, work posted from other threads, web transfers, dialogs, starts, updates,
// routines, late updates, end-of-frame routines, destruction, then a requested scene load.
//
// An engine owns the process state (its EngineContext) and installs it while it exists: a new
// engine starts from fresh state (time at 0, no input, default screen, empty caches, no toasts or
// dialogs, no folder overrides). So settings that the app makes for its run (folders, stored
// settings, dialog answers) are made after the engine is created.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/EngineContext.h"
#include "engine/Event.h"
#include "engine/MainThreadQueue.h"
#include "engine/Scene.h"
#include "platform/HttpClient.h"

namespace eng {

struct EngineOptions {
    // Fixed steps of virtual time (headless) or the real clock (window).
    bool virtualClock = true;
    double frameRate = 30;
    // Virtual clock only: sleep so that N frames last N / frameRate seconds of real time.
    bool paced = true;
    std::filesystem::path resourcesDir;  // scenes live in resourcesDir/scenes/NAME.scene.json
};

class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* current() { return EngineContext::current().engine(); }

    Scene& scene() { return *scene_; }
    platform::HttpClient& http() { return *http_; }
    MainThreadQueue& mainThread() { return queue_; }
    const EngineOptions& options() const { return options_; }

    std::filesystem::path scenePath(const std::string& name) const;
    // Loads at once, replacing the current scene. Throws SceneFileError.
    void loadSceneNow(const std::string& name);
    // Loads at the end of the current frame (or at once between frames).
    void loadScene(const std::string& name);
    const std::string& sceneName() const { return sceneName_; }
    std::uint64_t sceneLoadCount() const { return loads_; }

    void runFrame();
    // Runs until quit() or until `frames` frames have run (0: no limit). Returns the exit status.
    int run(std::uint64_t frames);
    void quit(int status = 0);
    bool quitRequested() const { return quitStatus_.has_value(); }

    // Set by the UI: the frame's input step (after dialogs, before starts) and its render step
    // (after late updates, before end-of-frame routines). Empty: skipped.
    std::function<void()> inputStep, renderStep;
    // Set by the audio mixer: mixes the frame's samples (after late updates, before render).
    std::function<void()> audioStep;

    // The platform's low-memory signal (the current engine's; without an engine, the default
    // context's).
    static Event<>& lowMemory();
    void signalLowMemory();

private:
    // First, so that they go last: the engine's state outlives the scene and the HTTP client.
    std::unique_ptr<EngineContext> context_;
    EngineContext* previousContext_ = nullptr;
    EngineOptions options_;
    std::unique_ptr<platform::HttpClient> http_;
    std::unique_ptr<Scene> scene_;
    MainThreadQueue queue_;
    std::string sceneName_;
    std::optional<std::string> pendingLoad_;
    std::optional<int> quitStatus_;
    std::uint64_t loads_ = 0;
    bool inFrame_ = false;
    double realStart_ = 0;
    double lastReal_ = 0;
};

}  // namespace eng
