#include "app/App.h"

#include <iostream>
#include <unistd.h>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "app/AppComponents.h"
#include "app/AppSettings.h"
#include "app/FetchServerData.h"
#include "content/Const.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/StoredSettings.h"
#include "engine/Time.h"
#include "platform/HostFolders.h"
#include "platform/NativeDialog.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

fs::path defaultResourcesDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::is_directory(exe.parent_path() / "resources")) return exe.parent_path() / "resources";
    return GLIMMORA_SOURCE_RESOURCES;
}

namespace {

ConstSettings resolveSettings(const AppOptions& o) {
    ConstSettings s;
    if (o.settingsFile)
        AppSettings::applyFile(s, *o.settingsFile, true);
    else if (auto file = AppSettings::defaultFile())
        AppSettings::applyFile(s, *file, false);
    AppSettings::applyEnvironment(s);
    if (o.server) s.serverUrl = *o.server;
    if (o.fontServer) s.fontServerUrl = *o.fontServer;
    if (o.probe) s.probeUrl = *o.probe;
    return s;
}

void setUpFolders(const AppOptions& o) {
    if (o.persistentDir)
        platform::HostFolders::setPersistentDataPath(*o.persistentDir);
    else if (o.dataRoot)
        platform::HostFolders::setPersistentDataPath(*o.dataRoot);
    if (o.dataRoot) platform::HostFolders::setPrivateDirOverride(*o.dataRoot);
    if (o.picturesDir) platform::HostFolders::setPicturesDir(*o.picturesDir);
}

// A plain window that shows the frames and turns closing it into quitting.
class DesktopWindow {
public:
    DesktopWindow() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
        window_ = SDL_CreateWindow("Glimmora Video Maker", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                   SDL_WINDOW_RESIZABLE);
        if (!window_) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    ~DesktopWindow() {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    // False once the user closed the window.
    bool pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) return false;
        if (renderer_) {
            SDL_SetRenderDrawColor(renderer_, 24, 20, 38, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderPresent(renderer_);
        }
        return true;
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

void printSummary(const eng::Engine& engine) {
    std::cout << "frames run: " << eng::Time::frameCount() << " (" << eng::Time::realtimeSinceStartup()
              << " s of app time)\n";
    std::cout << "scene: " << engine.sceneName() << ", loaded " << engine.sceneLoadCount() << " time(s)\n";
    std::cout << "data root: " << Const::appDataStorePath << "\n";
    std::cout << "public output folder: " << FetchServerData::GetAndroidExternalStoragePath()
              << FetchServerData::outputFolderName << "\n";
    std::cout << "connectivity: " << (FetchServerData::isInternetAvailable ? "online" : "offline") << "\n";
    for (auto& d : platform::NativeDialog::history())
        std::cout << "dialog: \"" << d.title << "\" answered "
                  << (d.answer >= 0 ? "\"" + d.buttons[static_cast<std::size_t>(d.answer)] + "\"" : "(open)") << "\n";
    for (auto& t : platform::Toast::history()) std::cout << "toast: \"" << t.text << "\"\n";
}

}  // namespace

int runApp(const AppOptions& o) {
    ConstSettings settings;
    try {
        eng::setupLogging(o.logLevel);
        settings = resolveSettings(o);
    } catch (const std::exception& e) {
        std::cerr << "glimmora: " << e.what() << "\n";
        return 2;
    }
    Const::configure(settings);
    spdlog::info("settings: {}", AppSettings::describe(settings));
    setUpFolders(o);
    eng::StoredSettings::open(platform::HostFolders::persistentDataPath() / "stored_settings.json");
    registerAppComponents();
    for (auto& a : o.dialogAnswers) platform::NativeDialog::queueAnswer(a);

    std::unique_ptr<DesktopWindow> window;
    try {
        if (!o.headless) window = std::make_unique<DesktopWindow>();
    } catch (const std::exception& e) {
        std::cerr << "glimmora: " << e.what() << " (use --headless on a machine without a display)\n";
        return 1;
    }
    platform::NativeDialog::setWindowed(!o.headless);

    eng::EngineOptions eo;
    eo.virtualClock = o.headless;
    eo.frameRate = o.fps;
    eo.paced = !o.unpaced;
    eo.resourcesDir = o.resourcesDir ? *o.resourcesDir : defaultResourcesDir();
    eng::Engine engine(eo);
    try {
        engine.loadSceneNow(o.scene);
    } catch (const std::exception& e) {
        std::cerr << "glimmora: " << e.what() << "\n";
        return 1;
    }

    int status = 0;
    if (window) {
        while (!engine.quitRequested() && (o.frames == 0 || eng::Time::frameCount() < o.frames)) {
            if (!window->pump()) engine.quit(0);
            engine.runFrame();
        }
        status = engine.run(1);
    } else {
        while (!engine.quitRequested() && (o.frames == 0 || eng::Time::frameCount() < o.frames)) {
            if (o.lowMemoryAtFrame && eng::Time::frameCount() + 1 == *o.lowMemoryAtFrame) engine.signalLowMemory();
            engine.runFrame();
        }
        status = engine.quitRequested() ? engine.run(0) : 0;
        printSummary(engine);
    }
    return status;
}
