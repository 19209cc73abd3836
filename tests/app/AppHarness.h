#pragma once
// The app's real scene, headless and unpaced, on fresh folders: a data root, a pictures folder
// and a persistent-data folder in a scratch directory. Each start is a new engine, so the engine's
// and the platform's state start fresh; the app's own static state is reset so that each test
// starts like a new process.

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <thread>
#include <spdlog/spdlog.h>

#include "app/App.h"
#include "app/AppComponents.h"
#include "app/FetchServerData.h"
#include "beats/AudioSpectrum.h"
#include "content/Const.h"
#include "engine/Engine.h"
#include "engine/StoredSettings.h"
#include "engine/Time.h"
#include "platform/HostFolders.h"
#include "platform/ImageCodec.h"
#include "platform/NativeDialog.h"
#include "platform/Toast.h"
#include "themes/VectorAnimationControl.h"
#include "tools/ToolTestSupport.h"

namespace apptest {

namespace fs = std::filesystem;

// Collects the log lines of a test.
class LogCapture {
public:
    LogCapture() {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink_->set_pattern("%v");
        logger_ = std::make_shared<spdlog::logger>("test", sink_);
        logger_->set_level(spdlog::level::debug);
        previous_ = spdlog::default_logger();
        spdlog::set_default_logger(logger_);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    std::vector<std::string> lines(const std::string& containing = "") const {
        std::vector<std::string> out;
        std::istringstream in(stream_.str());
        for (std::string line; std::getline(in, line);)
            if (line.find(containing) != std::string::npos) out.push_back(line);
        return out;
    }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> logger_, previous_;
};

class AppHarness {
public:
    tooltest::ScratchDir scratch;
    fs::path dataRoot = scratch.path() / "data";
    fs::path pictures = scratch.path() / "pictures";
    fs::path persistent = scratch.path() / "persistent";
    std::unique_ptr<eng::Engine> engine;
    // The HTTP client's limits for the next start (the client's defaults when unset).
    std::optional<platform::HttpClient::Limits> httpLimits;

    AppHarness() { resetProcessState(); }
    ~AppHarness() {
        engine.reset();
        resetProcessState();
    }

    // The app's static state that a new process would start without.
    static void resetProcessState() {
        FetchServerData::_instance.reset();
        FetchServerData::isInternetAvailable = false;
        Const::configure(ConstSettings{});
        Const::appDataStorePath.clear();
        FetchServerData::isStartRecord = false;
        VectorAnimationControl::_instance.reset();
        AudioSpectrum::_instance.reset();
        AudioSpectrum::spectrumValue = 0;
    }

    // A cached home category catalog from an earlier run, so that an offline start builds the
    // home screen instead of asking for a connection (and reloading on "Retry").
    // Its icon is cached too, so an offline start shows it without a request.
    void seedHomeCategory() {
        tooltest::writeFile(dataRoot / "00TestData/homecategory.json",
                            R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})");
        const auto icon = platform::encodePng(platform::Image{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)});
        tooltest::writeFile(dataRoot / "00TestData/birthday.png", std::string(icon.begin(), icon.end()));
    }

    // Starts the app's scene with the given probe address (and content server).
    void start(const std::string& probeUrl, const std::string& serverUrl = "http://127.0.0.1:9/",
               const std::string& fontServerUrl = "") {
        ConstSettings s;
        s.probeUrl = probeUrl;
        s.serverUrl = serverUrl;
        s.fontServerUrl = fontServerUrl.empty() ? serverUrl : fontServerUrl;
        Const::configure(s);
        registerAppComponents();
        eng::EngineOptions o;
        o.paced = false;
        o.resourcesDir = GLIMMORA_SOURCE_RESOURCES;
        engine = std::make_unique<eng::Engine>(o);
        if (httpLimits) engine->http().setLimits(*httpLimits);
        // In the engine's context, which the engine starts fresh.
        platform::HostFolders::setPersistentDataPath(persistent);
        platform::HostFolders::setPrivateDirOverride(dataRoot);
        platform::HostFolders::setPicturesDir(pictures);
        eng::StoredSettings::open(persistent / "stored_settings.json");
        engine->loadSceneNow("Main");
    }

    // Runs frames until the condition holds (web answers arrive on other threads' time). It
    // gives up after maxFrames frames, but never before 20 s of wall time have passed: on a
    // loaded machine a transfer on its own thread may take longer than the frames last.
    template <class F>
    bool runUntil(F condition, int maxFrames = 3000) {
        const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < maxFrames || std::chrono::steady_clock::now() < patience; ++i) {
            if (condition()) return true;
            engine->runFrame();
            if (i > 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    // Stops the engine as a quitting process would, keeping the folders.
    void stop() {
        engine.reset();
        resetProcessState();
    }
};

// A local server that answers every request with one status.
class StatusServer {
public:
    explicit StatusServer(int status) {
        server_.Get(".*", [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("status page", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StatusServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// An address where nothing listens.
inline std::string closedPortUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

}  // namespace apptest
