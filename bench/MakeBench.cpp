// `glimmora make` of a sample template, the whole command as a user runs it, side by side with
// the `ffmpeg` command encoding the same frames and sound with the same settings. The sample site
// packer makes a site of the "Golden Wishes" template (golden_wishes, with the birthday tune the
// sample site gives it) and the music library, the content server serves it on 127.0.0.1, and
// each make starts from a fresh data root with three sample photos and a name. The first made
// video is decoded once, untimed, to raw RGBA frames and f32le stereo sound; ffmpeg then encodes
// them with the recorder's preset, bitrate and key-frame interval. The runs alternate (ours,
// ffmpeg, three times each) so both see the same load. Prints:
// - the video's length, the median times, their ratio (goal: at most 1.2), our speed against
//   real time (goal: at least 3), the CPU seconds of both and our peak memory;
// - the same once each pinned to two cores with `taskset -c 0,1` (goal: at least 1 × real time);
// - the peak memory of a make with a shorter library track beside the full-length one (goal:
//   about the same).
// Asserts no goal; exits 1 with one line when a run failed.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "bench/FrameTiming.h"
#include "platform/Mp4Recorder.h"
#include "tools/ContentServer.h"
#include "tools/SampleSitePacker.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kRepo = fs::weakly_canonical(fs::path(GLIMMORA_SOURCE_RESOURCES) / "..");
const platform::Mp4RecorderSettings kSettings{};
constexpr const char* kShortTrack = "Cake Time";  // the library's shortest track (12 bars at 120 bpm)

struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The sample site's "Golden Wishes" entry and its tune, with the sample music library beside it.
void packSite(const fs::path& scratch, const fs::path& site) {
    const json sample = json::parse(std::ifstream(kRepo / "samples/content/site.json"));
    json entry, tune;
    for (const auto& t : sample.at("templates"))
        if (t.at("name") == "Golden Wishes" && t.at("asset") == "golden_wishes") entry = t;
    for (const auto& t : sample.at("tunes"))
        if (!entry.is_null() && t.at("name") == entry.at("tune")) tune = t;
    if (entry.is_null() || tune.is_null()) throw Failed("samples/content/site.json has no golden_wishes template");
    json categories = json::array();
    for (const auto& c : sample.at("categories"))
        if (c.at("name") == entry.at("category")) categories.push_back(c);
    const json source{{"template_sources", (kRepo / "samples/templates").string()},
                      {"preview", {{"seconds", 2}, {"size", {180, 320}}}},
                      {"categories", categories},
                      {"tunes", json::array({tune})},
                      {"templates", json::array({entry})}};
    fs::create_directories(scratch);
    std::ofstream(scratch / "site.json") << source.dump();
    fs::copy_file(kRepo / "samples/content/music.json", scratch / "music.json");
    tools::SampleSitePacker::pack(scratch / "site.json", site);
    std::ofstream(site / "index.html") << "up";
}

struct Run {
    double seconds = 0, cpu = 0;
    double peakMiB = 0;
    std::string lastLine;  // of its standard output
};

// Runs `argv` as a child (its standard error to `errFile`): wall time, and CPU and peak memory
// of the child from wait4.
Run spawn(const std::vector<std::string>& argv, const fs::path& errFile) {
    int out[2];
    if (pipe(out) != 0) throw Failed("pipe failed");
    const auto start = bench::Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.seconds = bench::msSince(start) / 1000;
    r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakMiB = double(usage.ru_maxrss) / 1024;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    r.lastLine = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why;
        std::ifstream err(errFile);
        for (std::string line; std::getline(err, line);) why = line;
        throw Failed("`" + argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + "` failed: " + why);
    }
    return r;
}

// The words of `text`, split at spaces (the fixed parts of command lines; paths go in whole).
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

std::vector<std::string> pinned(bool pin, std::vector<std::string> argv) {
    if (pin) argv.insert(argv.begin(), {"taskset", "-c", "0,1"});
    return argv;
}

struct Bench {
    fs::path scratch, glimmora;
    std::string url;
    int runs = 0;

    // One make from a fresh data root; the MP4's path is its last line.
    Run make(bool pin, std::optional<std::string> music = {}) {
        const fs::path dir = scratch / ("make-" + std::to_string(++runs));
        fs::create_directories(dir);
        std::vector<std::string> argv{glimmora.string(), "make", "--template", "Golden Wishes"};
        for (const char* p : {"sunset.png", "garden.png", "night_lake.png"})
            argv.insert(argv.end(), {"--photo", (kRepo / "samples/photos" / p).string()});
        argv.insert(argv.end(), {"--name", "Anna", "--server", url, "--data-root", (dir / "data").string(),
                                 "--pictures-dir", (dir / "pictures").string(), "--progress", "none"});
        if (music) argv.insert(argv.end(), {"--music", *music});
        Run r = spawn(pinned(pin, argv), dir / "stderr.txt");
        if (!fs::is_regular_file(r.lastLine)) throw Failed("glimmora make printed no video: \"" + r.lastLine + "\"");
        return r;
    }

    // The recorder's settings, as the ffmpeg command line spells them.
    Run ffmpeg(bool pin, const fs::path& frames, const fs::path& sound) {
        const auto& k = kSettings;
        const auto n = [](auto v) { return std::to_string(v); };
        auto argv = words("ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgba -s " + n(k.width) + "x" +
                          n(k.height) + " -r " + n(k.frameRate) + " -i");
        argv.push_back(frames.string());
        append(argv, words("-f f32le -ar " + n(k.sampleRate) + " -ac " + n(k.channels) + " -i"));
        argv.push_back(sound.string());
        append(argv, words("-c:v libx264 -preset " + k.x264Preset + " -b:v " + n(k.videoBitrate) + " -g " +
                           n(static_cast<int>(k.keyFrameIntervalSeconds * k.frameRate)) +
                           " -pix_fmt yuv420p -c:a aac -b:a " + n(k.audioBitrate) + " -movflags +faststart"));
        argv.push_back((scratch / "ffmpeg.mp4").string());
        return spawn(pinned(pin, argv), scratch / "ffmpeg-stderr.txt");
    }
};

double lengthOf(const fs::path& video, const fs::path& errFile) {
    const Run r = spawn(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video.string()}, errFile);
    return std::atof(r.lastLine.c_str());
}

double median(const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.*field);
    return bench::median(v);
}

int measure(Bench& b) {
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    packSite(b.scratch, b.scratch / "site");
    tools::ContentServer server({b.scratch / "site", "127.0.0.1", 0});
    server.start();
    b.url = server.baseUrl();

    std::vector<Run> ours{b.make(false)}, theirs;
    const fs::path video = ours[0].lastLine;
    const double length = lengthOf(video, b.scratch / "ffprobe-stderr.txt");
    // The raw frames of the whole video, once: in memory-backed /dev/shm when it has room.
    const double rawBytes = (length + 1) * kSettings.frameRate * kSettings.width * kSettings.height * 4;
    std::error_code ec;
    const bool shm = double(fs::space("/dev/shm", ec).available) > rawBytes * 1.2 && !ec;
    if (!shm && double(fs::space(b.scratch).available) < rawBytes * 1.2)
        throw Failed("no room for " + std::to_string(static_cast<long long>(rawBytes / 1e6)) + " MB of raw frames");
    const fs::path rawDir = shm ? fs::path("/dev/shm") : b.scratch;
    const fs::path frames = rawDir / ("glimmora-makebench-" + std::to_string(getpid()) + ".rgba");
    const fs::path sound = b.scratch / "sound.f32";
    struct RemoveFrames {
        fs::path p;
        ~RemoveFrames() {
            std::error_code ec;
            fs::remove(p, ec);
        }
    } removeFrames{frames};
    auto decode = words("ffmpeg -nostdin -loglevel error -y -i");
    append(decode, {video.string(), "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgba", frames.string()});
    append(decode, words("-map 0:a -f f32le -ar " + std::to_string(kSettings.sampleRate) + " -ac " +
                         std::to_string(kSettings.channels)));
    decode.push_back(sound.string());
    spawn(decode, b.scratch / "decode-stderr.txt");
    const auto frameCount = fs::file_size(frames) / (std::uintmax_t(kSettings.width) * kSettings.height * 4);

    for (int i = 0; i < 3; ++i) {
        theirs.push_back(b.ffmpeg(false, frames, sound));
        if (i < 2) ours.push_back(b.make(false));
    }
    std::printf("load average at the start: %s\n", load.c_str());
    std::printf("video: %.2f s (%ju frames of %d x %d at %d fps), x264 %s at %lld bit/s, key frame every %.0f s\n",
                length, frameCount, kSettings.width, kSettings.height, kSettings.frameRate,
                kSettings.x264Preset.c_str(), static_cast<long long>(kSettings.videoBitrate),
                kSettings.keyFrameIntervalSeconds);
    const double ourTime = median(ours, &Run::seconds), theirTime = median(theirs, &Run::seconds);
    std::printf("all cores (medians of 3, alternated):\n");
    std::printf(
        "  glimmora make (start, install, edit, render + encode): %.2f s   ffmpeg encoding the frames: %.2f s\n",
        ourTime, theirTime);
    std::printf("  ratio make / ffmpeg: %.2f (goal <= 1.2)\n", ourTime / theirTime);
    std::printf("  speed against real time: %.2fx (goal >= 3)\n", length / ourTime);
    std::printf("  CPU seconds: make %.1f, ffmpeg %.1f (ratio %.2f)\n", median(ours, &Run::cpu),
                median(theirs, &Run::cpu), median(ours, &Run::cpu) / median(theirs, &Run::cpu));
    std::printf("  peak RSS of make: %.0f MiB (ffmpeg %.0f MiB)\n", median(ours, &Run::peakMiB),
                median(theirs, &Run::peakMiB));
    std::fflush(stdout);

    const Run pinnedOurs = b.make(true), pinnedTheirs = b.ffmpeg(true, frames, sound);
    std::printf("pinned to two cores (taskset -c 0,1, one run each):\n");
    std::printf("  glimmora make: %.2f s   ffmpeg: %.2f s   ratio %.2f; speed against real time %.2fx (goal >= 1)\n",
                pinnedOurs.seconds, pinnedTheirs.seconds, pinnedOurs.seconds / pinnedTheirs.seconds,
                length / pinnedOurs.seconds);
    std::printf("  CPU seconds: make %.1f, ffmpeg %.1f\n", pinnedOurs.cpu, pinnedTheirs.cpu);
    std::fflush(stdout);

    try {
        const Run shorter = b.make(false, kShortTrack);
        const double shortLength = lengthOf(shorter.lastLine, b.scratch / "ffprobe-stderr.txt");
        std::printf(
            "peak memory against the video's length (goal: about the same; the shorter make also installs "
            "its track):\n");
        std::printf("  %.2f s video (\"%s\"): %.0f MiB   %.2f s video: %.0f MiB (largest of 3)\n", shortLength,
                    kShortTrack, shorter.peakMiB, length,
                    std::max({ours[0].peakMiB, ours[1].peakMiB, ours[2].peakMiB}));
    } catch (const Failed& e) {
        std::printf("peak memory against the video's length: skipped, no shorter track reachable (%s)\n", e.what());
    }
    return 0;
}

}  // namespace

int main() {
    spdlog::set_level(spdlog::level::warn);
    Bench b;
    b.scratch = fs::temp_directory_path() / ("glimmora-makebench-" + std::to_string(getpid()));
    b.glimmora = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "glimmora";
    const auto start = bench::Clock::now();
    int status = 1;
    try {
        status = measure(b);
        std::printf("whole benchmark: %.0f s\n", bench::msSince(start) / 1000);
    } catch (const std::exception& e) {
        std::printf("MakeBench: %s\n", e.what());
    }
    std::error_code ec;
    fs::remove_all(b.scratch, ec);
    return status;
}
