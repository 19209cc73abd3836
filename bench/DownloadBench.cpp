// Downloading through the app's download path (standard request, ToFileDownloadHandler, the
// HTTP client's transfer thread, the request seen done at the engine's frame step) against
// `curl -s -o FILE`, which writes to a file too, both from the embedded content server running as
// its own process, side by side in one run. The app runs paced at 30 frames a second, as a window
// runs it, and unpaced (frames back to back, as headless runs do). Prints both throughput ratios
// against curl and how much the process's peak memory grew between a 16 MiB and a 256 MiB
// download. Goals: both ratios >= 0.90, growth < 8 MiB.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "app/AppComponents.h"
#include "app/FetchServerData.h"
#include "content/Const.h"
#include "content/DownloadRequest.h"
#include "engine/Engine.h"
#include "engine/StoredSettings.h"
#include "platform/HostFolders.h"

namespace fs = std::filesystem;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

long peakRssKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void writeRandomFile(const fs::path& p, std::size_t bytes) {
    std::ofstream out(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    unsigned x = 12345;
    for (auto& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    for (std::size_t done = 0; done < bytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

struct Server {
    pid_t pid = -1;
    std::string url;
    Server(const fs::path& tool, const fs::path& root) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            execl(tool.c_str(), tool.c_str(), "serve", root.c_str(), "--port", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') url += c;
        close(fds[0]);
        if (url.empty()) throw std::runtime_error("content server did not start");
    }
    ~Server() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

constexpr double kFrameSeconds = 1.0 / 30;

double curlSeconds(const std::string& url, const fs::path& target) {
    const double t0 = now();
    const std::string cmd = "curl -s -o '" + target.string() + "' '" + url + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("curl failed");
    const double seconds = now() - t0;
    fs::remove(target);
    return seconds;
}

// One download through the controller's general download routine, frames run until it ends:
// back to back, or paced at 30 a second from the moment the download starts.
double appSeconds(eng::Engine& engine, FetchServerData& controller, const std::string& url, const fs::path& target,
                  bool paced) {
    const double t0 = now();
    auto handle = controller.startRoutine(controller.FireWebRequest(
        newDownloadBuffer(), target.string(), url, DownloadRequest::standard(url), false, false, {}, {}));
    for (std::uint64_t frame = 1; !handle.done(); ++frame) {
        engine.runFrame();
        if (paced) {
            const double wait = t0 + static_cast<double>(frame) * kFrameSeconds - now();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    const double seconds = now() - t0;
    if (!fs::exists(target)) throw std::runtime_error("the app's download failed");
    fs::remove(target);
    return seconds;
}

}  // namespace

int main(int, char** argv) {
    spdlog::set_level(spdlog::level::warn);
    const fs::path dir = fs::temp_directory_path() / ("glimmora-download-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "site");
    const std::size_t small = 16u << 20, large = 256u << 20;
    writeRandomFile(dir / "site/small.bin", small);
    writeRandomFile(dir / "site/large.bin", large);
    const fs::path tool = fs::canonical("/proc/self/exe").parent_path().parent_path() / "glimmora-content";
    (void)argv;

    {
        Server server(tool, dir / "site");
        ConstSettings settings;
        settings.serverUrl = settings.fontServerUrl = server.url;
        settings.probeUrl = "http://127.0.0.1:9/";
        Const::configure(settings);
        registerAppComponents();
        eng::EngineOptions options;
        options.paced = false;
        eng::Engine engine(options);
        // In the engine's context, which starts fresh.
        platform::HostFolders::setPersistentDataPath(dir / "app");
        platform::HostFolders::setPrivateDirOverride(dir / "app/data");
        platform::HostFolders::setPicturesDir(dir / "app/pictures");
        eng::StoredSettings::open(dir / "app/stored_settings.json");
        auto* controller = engine.scene().createObject("FetchServerData")->addComponent<FetchServerData>();
        const fs::path target = dir / "download.bin";

        const std::string smallUrl = server.url + "small.bin", largeUrl = server.url + "large.bin";
        appSeconds(engine, *controller, smallUrl, target, false);  // warm-up
        const long peakSmall = peakRssKiB();
        const double app16 = appSeconds(engine, *controller, smallUrl, target, false);
        // Rounds interleave the three, so that a slower moment of the machine hits all alike;
        // each takes its best round.
        double paced = 1e9, unpaced = 1e9, curl = 1e9;
        long peakLarge = 0;
        for (int round = 0; round < 3; ++round) {
            unpaced = std::min(unpaced, appSeconds(engine, *controller, largeUrl, target, false));
            if (round == 0) peakLarge = peakRssKiB();
            paced = std::min(paced, appSeconds(engine, *controller, largeUrl, target, true));
            curl = std::min(curl, curlSeconds(largeUrl, target));
        }

        const double pacedRatio = curl / paced, unpacedRatio = curl / unpaced;
        const double growthMiB = static_cast<double>(peakLarge - peakSmall) / 1024.0;
        std::printf(
            "256 MiB to a file: curl %.3f s (%.0f MiB/s); app paced at 30 fps %.3f s (%.0f MiB/s); "
            "app unpaced %.3f s (%.0f MiB/s); 16 MiB unpaced: app %.3f s\n",
            curl, 256 / curl, paced, 256 / paced, unpaced, 256 / unpaced, app16);
        std::printf("throughput ratio app/curl, paced at 30 fps: %.2f (goal >= 0.90)\n", pacedRatio);
        std::printf("throughput ratio app/curl, unpaced: %.2f (goal >= 0.90)\n", unpacedRatio);
        std::printf("peak memory growth 16 MiB -> 256 MiB: %.2f MiB (goal < 8 MiB)\n", growthMiB);
        const bool met = pacedRatio >= 0.90 && unpacedRatio >= 0.90 && growthMiB < 8;
        std::printf("goals %s\n", met ? "met" : "NOT met");
        engine.scene().clear();
    }
    fs::remove_all(dir);
    return 0;
}
