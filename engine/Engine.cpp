#include "engine/Engine.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <spdlog/spdlog.h>

#include "engine/SceneFile.h"
#include "engine/Time.h"
#include "platform/NativeDialog.h"

namespace eng {

namespace {
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

namespace {
// Checked before the engine installs its context, so a refused engine changes nothing.
EngineOptions checked(EngineOptions options) {
    if (Engine::current()) throw std::logic_error("only one engine runs at a time");
    if (options.frameRate <= 0) throw std::invalid_argument("frame rate must be positive");
    return options;
}

struct LowMemoryState {
    Event<> event;
};
}  // namespace

Engine::Engine(EngineOptions options)
    : context_(std::make_unique<EngineContext>()), options_(checked(std::move(options))) {
    previousContext_ = EngineContext::install(context_.get());
    context_->setEngine(this);
    http_ = std::make_unique<platform::HttpClient>();
    scene_ = std::make_unique<Scene>();
    platform::HttpClient::setCurrent(http_.get());
    realStart_ = lastReal_ = steadySeconds();
}

Engine::~Engine() {
    scene_->clear();
    scene_.reset();
    platform::HttpClient::setCurrent(nullptr);
    http_.reset();
    // The state goes while it is still current: what it frees (textures) finds what it reports to.
    context_->clear();
    context_->setEngine(nullptr);
    EngineContext::install(previousContext_);
}

std::filesystem::path Engine::scenePath(const std::string& name) const {
    return options_.resourcesDir / "scenes" / (name + ".scene.json");
}

void Engine::loadSceneNow(const std::string& name) {
    spdlog::info("loading scene '{}'", name);
    scene_->clear();
    scene_->setName(name);
    sceneName_ = name;
    ++loads_;
    SceneFile::load(*scene_, scenePath(name));
}

void Engine::loadScene(const std::string& name) {
    if (inFrame_)
        pendingLoad_ = name;
    else
        loadSceneNow(name);
}

Event<>& Engine::lowMemory() { return EngineContext::currentState<LowMemoryState>().event; }

void Engine::signalLowMemory() {
    spdlog::info("low-memory signal");
    lowMemory().raise();
}

void Engine::quit(int status) {
    if (!quitStatus_) quitStatus_ = status;
}

void Engine::runFrame() {
    const double step = 1.0 / options_.frameRate;
    if (options_.virtualClock) {
        const std::uint64_t frame = Time::frameCount() + 1;
        if (options_.paced) {
            const double due = realStart_ + static_cast<double>(frame - 1) * step;
            const double wait = due - steadySeconds();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        Time::beginFrame(step, static_cast<double>(frame) * step);
    } else {
        const double now = steadySeconds();
        // A long stall (a blocking dialog, a debugger) counts as a third of a second at most.
        const double delta = std::min(now - lastReal_, 1.0 / 3.0);
        lastReal_ = now;
        Time::beginFrame(delta, now - realStart_);
    }

    inFrame_ = true;
    queue_.drain();
    // The web-transfer step: transfers run on the client's thread; requests that finished since
    // the last frame end here, so routines see them done when they resume below.
    http_->poll();
    platform::NativeDialog::poll();
    if (inputStep) inputStep();
    scene_->runStarts();
    scene_->runUpdates();
    scene_->resumeRoutines();
    scene_->runLateUpdates();
    if (audioStep) audioStep();
    if (renderStep) renderStep();
    scene_->resumeEndOfFrameRoutines();
    scene_->runPendingDestroys();
    inFrame_ = false;

    if (pendingLoad_) {
        const std::string name = *pendingLoad_;
        pendingLoad_.reset();
        try {
            loadSceneNow(name);
        } catch (const std::exception& e) {
            spdlog::error("scene '{}' not loaded: {}", name, e.what());
            quit(1);
        }
    }
}

int Engine::run(std::uint64_t frames) {
    for (std::uint64_t i = 0; (frames == 0 || i < frames) && !quitRequested(); ++i) runFrame();
    return quitStatus_.value_or(0);
}

}  // namespace eng
