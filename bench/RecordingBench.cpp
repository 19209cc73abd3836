// Recording a 30 s scene through the app's save flow (the recording component, the picture input
// following the rendered frames, the mixed sound), headless on the virtual clock, side by side
// with the `ffmpeg` command encoding the same frames and the same sound with the same settings.
// The scene: a full-screen photo, a framed photo that moves, turns and scales, a title that
// grows and changes colour, driven by the music's time with a period of 3 s (so the frames of the
// first 3 s, kept in memory, are the frames of the whole recording). Prints:
// - our time, ffmpeg's time and their ratio (goal: at most 1.2), and our speed against real time
//   (goal: at least 3 here; at least 1 pinned to two cores, measured by the same program run
//   again under `taskset -c 0,1`);
// - peak memory growth from a 10 s to a 30 s recording (goal: none to speak of);
// - the x264 presets at the recording's bitrate and key-frame interval: encoding time of the same
//   frames and SSIM of the decoded video against the raw frames.
// Asserts nothing. `RecordingBench --pinned` runs only the side-by-side part (the pinned run).

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "engine/Engine.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/media/EngineComponents.h"
#include "engine/SceneFile.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/window/UiSystem.h"
#include "recording/RecordingComponents.h"
#include "recording/RecordingFlow.h"
#include "recording/VideoRecord.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 720, kHeight = 1280, kFps = 30, kRate = 44100;
constexpr double kPeriod = 3.0;
constexpr int kLoopFrames = static_cast<int>(kPeriod * kFps);

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU seconds (user + system) of this process, or of its waited-for children.
double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Music: two tones under a tremolo, a new chord each period.
std::vector<float> music(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> s(frames * 2);
    const double pi2 = 2 * std::numbers::pi;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double base = 220 * (1 + std::fmod(std::floor(t / kPeriod), 3) / 4);
        const double v = (0.3 * std::sin(pi2 * base * t) + 0.2 * std::sin(pi2 * base * 1.5 * t)) *
                         (0.6 + 0.4 * std::sin(pi2 * 2 * t));
        s[2 * i] = s[2 * i + 1] = static_cast<float>(v);
    }
    return s;
}

// A picture with the look of a photo: soft gradients, round shapes and a little grain.
std::shared_ptr<eng::Texture2D> photo(int w, int h, int seed) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    std::uint32_t noise = static_cast<std::uint32_t>(seed) * 2654435761u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double d1 = std::hypot(u - 0.3, v - 0.35), d2 = std::hypot(u - 0.7, v - 0.7);
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            auto clamp = [](double c) { return static_cast<std::uint8_t>(std::clamp(c, 0.0, 255.0)); };
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = clamp(120 + 100 * u + (d1 < 0.18 ? 60 : 0) + grain + seed * 20);
            p[1] = clamp(80 + 90 * v + (d2 < 0.22 ? 50 : 0) + grain);
            p[2] = clamp(160 - 80 * u + 40 * std::sin(12 * v) + grain);
            p[3] = 255;
        }
    return std::make_shared<eng::Texture2D>(w, h, std::move(px));
}

// Moves, turns, scales and recolours its object from the music's time, with the period above.
class LoopMotion : public eng::Component {
    GLIMMORA_COMPONENT(LoopMotion)
public:
    eng::Ref<eng::AudioSource> music;
    void update() override {
        if (!music) return;
        const double phase = std::fmod(music->time(), kPeriod) / kPeriod;
        const double a = 2 * std::numbers::pi * phase;
        auto* rect = gameObject()->getComponent<eng::RectTransform>();
        if (rect)
            rect->anchoredPosition =
                eng::Vec2{static_cast<float>(160 * std::sin(a)), static_cast<float>(120 * std::cos(a))};
        gameObject()->transform.localRotation = static_cast<float>(10 * std::sin(2 * a));
        const float s = static_cast<float>(1 + 0.15 * std::sin(a));
        gameObject()->transform.localScale = eng::Vec3{s, s, 1};
        if (auto* g = gameObject()->getComponent<eng::Graphic>(); g && !gameObject()->getComponent<eng::RawImage>())
            g->color = eng::Color{static_cast<float>(0.6 + 0.4 * std::sin(a)), 0.8f,
                                  static_cast<float>(0.6 + 0.4 * std::cos(a)), 1};
    }
    static void reflect(eng::TypeBuilder<LoopMotion>& t) { t.field("music", &LoopMotion::music); }
};

// Stands in for the main controller: the flow, playing the music for it.
class BenchHost : public eng::Component {
    GLIMMORA_COMPONENT(BenchHost)
public:
    eng::Ref<eng::AudioSource> music;
    eng::Ref<eng::GameObject> dummy;
    eng::Ref<eng::GameObject>& r = dummy;
    RecordingFlow flow{*this, RecordingView{r, r, r, r, r, r, r, r, r, r, r, r}};
    fs::path output;
    std::string stored;
    void awake() override {
        flow.registerInstance();
        flow.outputFolder = [this] { return output.string() + "/"; };
        flow.hooks.playFromStart = [this] {
            music->stop();
            music->play();
        };
        flow.hooks.stopPlayback = [this] { music->stop(); };
        link = flow.videoStored.subscribe([this](const std::string& p) { stored = p; });
    }
    eng::Subscription link;
    static void reflect(eng::TypeBuilder<BenchHost>& t) { t.field("music", &BenchHost::music); }
};

const char* kScene = R"({"objects": [
  {"name": "Host", "components": [{"type": "BenchHost", "music": {"ref": "Music"}}]},
  {"name": "Music", "components": [{"type": "AudioSource", "playOnAwake": false}]},
  {"name": "Watcher", "components": [{"type": "DefaultAudio", "musicAudioSource": {"ref": "Music"}}]},
  {"name": "Recorder", "components": [{"type": "VideoRecord", "videoWidth": 720, "videoHeight": 1280}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Background", "components": [{"type": "RectTransform"}, {"type": "RawImage"}]},
    {"name": "Framed", "components": [
      {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [420, 420]},
      {"type": "RawImage"}, {"type": "LoopMotion", "music": {"ref": "Music"}}]},
    {"name": "Title", "components": [
      {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 160],
       "anchoredPosition": [0, -80]},
      {"type": "Text", "text": "Happy Birthday!", "fontSize": 72, "alignment": "MiddleCenter"},
      {"type": "LoopMotion", "music": {"ref": "Music"}}]}]}
]})";

struct Scene {
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::AudioMixer> mixer;
    std::unique_ptr<eng::UiSystem> ui;
    BenchHost* host = nullptr;
    eng::AudioSource* source = nullptr;

    Scene(const fs::path& output, double seconds) {
        eng::EngineOptions o;
        o.paced = false;
        o.frameRate = kFps;
        engine = std::make_unique<eng::Engine>(o);
        mixer = std::make_unique<eng::AudioMixer>(*engine);
        ui = std::make_unique<eng::UiSystem>(*engine);
        eng::SceneFile::loadText(engine->scene(), kScene, "bench scene");
        host = engine->scene().find("Host")->getComponent<BenchHost>();
        host->output = output;
        source = engine->scene().find("Music")->getComponent<eng::AudioSource>();
        source->setClip(eng::AudioClip::fromSamples("song", music(seconds), 2, kRate));
        engine->scene().find("Canvas/Background")->getComponent<eng::RawImage>()->texture = photo(kWidth, kHeight, 0);
        engine->scene().find("Canvas/Framed")->getComponent<eng::RawImage>()->texture = photo(400, 400, 1);
        for (int i = 0; i < 3; ++i) engine->runFrame();
    }
};

struct Run {
    double seconds = 0;
    fs::path file;
    double cpu = 0;  // CPU seconds it took
};

// The save: from the tap to the video handed over.
Run recordWithApp(const fs::path& output, double seconds) {
    Scene scene(output, seconds);
    const double start = now(), cpu = cpuSeconds(RUSAGE_SELF);
    scene.host->flow.onSaveVideoBtnClicl();
    while (scene.host->stored.empty()) {
        scene.engine->runFrame();
        if (!scene.host->flow.isStartRecord) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return {now() - start, scene.host->stored, cpuSeconds(RUSAGE_SELF) - cpu};
}

// The frames of one period, rendered by the same scene from the start of its music.
std::vector<std::vector<std::uint8_t>> loopFrames(const fs::path& output) {
    Scene scene(output, kPeriod + 1);
    std::vector<std::vector<std::uint8_t>> frames;
    eng::Subscription keep = scene.ui->addFrameRenderedListener([&](eng::Renderer& r) {
        if (!scene.source->isPlaying() || frames.size() >= static_cast<std::size_t>(kLoopFrames)) return;
        frames.emplace_back();
        r.readPixels(frames.back());
    });
    scene.source->play();  // between frames, as the save starts it
    const double cpu = cpuSeconds(RUSAGE_SELF), start = now();
    while (frames.size() < static_cast<std::size_t>(kLoopFrames)) scene.engine->runFrame();
    std::printf("rendering alone (with the read-back): %.1f ms a frame, %.1f ms of CPU a frame\n",
                (now() - start) * 1000 / kLoopFrames, (cpuSeconds(RUSAGE_SELF) - cpu) * 1000 / kLoopFrames);
    return frames;
}

Run encodeWithFfmpeg(const fs::path& dir, const std::vector<std::vector<std::uint8_t>>& frames, int count,
                     const std::string& preset, const std::string& name) {
    const fs::path sound = dir / "sound.f32";
    if (!fs::exists(sound)) {
        const auto s = music(30);
        FILE* f = std::fopen(sound.c_str(), "wb");
        std::fwrite(s.data(), sizeof(float), s.size(), f);
        std::fclose(f);
    }
    const fs::path out = dir / name;
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgba -s 720x1280 -r 30 -i - -f f32le -ar 44100 "
        "-ac 2 -i '" +
        sound.string() + "' -t " + std::to_string(count / double(kFps)) + " -c:v libx264 -preset " + preset +
        " -b:v 5909760 -g 90 -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart '" + out.string() + "'";
    const double start = now(), cpu = cpuSeconds(RUSAGE_CHILDREN);
    FILE* pipe = popen(command.c_str(), "w");
    for (int i = 0; i < count; ++i) std::fwrite(frames[i % frames.size()].data(), 1, frames[0].size(), pipe);
    pclose(pipe);
    return {now() - start, out, cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

std::string output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// SSIM ("All") of a video's first period against the raw frames.
double ssim(const fs::path& video, const fs::path& raw) {
    const std::string text =
        output("ffmpeg -nostdin -i '" + video.string() + "' -f rawvideo -pix_fmt rgba -s 720x1280 -r 30 -i '" +
               raw.string() + "' -frames:v " + std::to_string(kLoopFrames) + " -lavfi '[0:v][1:v]ssim' -f null - 2>&1");
    const auto at = text.rfind("All:");
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 4);
}

void sideBySide(const fs::path& dir, const std::vector<std::vector<std::uint8_t>>& frames, const char* label) {
    const Run ours = recordWithApp(dir, 30);
    const Run theirs =
        encodeWithFfmpeg(dir, frames, 30 * kFps, platform::Mp4RecorderSettings{}.x264Preset, "ffmpeg.mp4");
    std::printf("%s: 30 s of 720 x 1280 at 30 fps with sound\n", label);
    std::printf("  app recording (render + encode): %.2f s   ffmpeg encoding the same frames: %.2f s\n", ours.seconds,
                theirs.seconds);
    std::printf("  ratio app / ffmpeg: %.2f (goal <= 1.2); CPU seconds %.1f / %.1f: ratio %.2f\n",
                ours.seconds / theirs.seconds, ours.cpu, theirs.cpu, ours.cpu / theirs.cpu);
    std::printf("  speed against real time: %.2fx (goal >= %s)\n", 30 / ours.seconds,
                std::strcmp(label, "pinned to two cores") == 0 ? "1" : "3");
    fs::remove(ours.file);
}

}  // namespace

int main(int argc, char** argv) {
    const bool pinned = argc > 1 && std::strcmp(argv[1], "--pinned") == 0;
    eng::registerEngineComponents();
    registerRecordingComponents();
    eng::TypeRegistry::global().add<LoopMotion>();
    eng::TypeRegistry::global().add<BenchHost>();
    const fs::path dir = fs::temp_directory_path() / ("glimmora-recording-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "VideoThumbnail");
    Const::appDataStorePath = dir.string();
    spdlog::set_level(spdlog::level::warn);

    const auto frames = loopFrames(dir);
    if (pinned) {
        sideBySide(dir, frames, "pinned to two cores");
        fs::remove_all(dir);
        return 0;
    }
    const long base = peakRssKiB();
    const Run ten = recordWithApp(dir, 10);
    const long afterTen = peakRssKiB();
    fs::remove(ten.file);
    sideBySide(dir, frames, "all cores");
    const long afterThirty = peakRssKiB();
    std::printf("  peak memory: %ld MiB before, %ld MiB after a 10 s recording, %ld MiB after 30 s (growth %ld MiB)\n",
                base / 1024, afterTen / 1024, afterThirty / 1024, (afterThirty - afterTen) / 1024);

    // Presets: the same 9 s of frames at the recording's bitrate and key-frame interval.
    const fs::path raw = dir / "loop.rgba";
    {
        FILE* f = std::fopen(raw.c_str(), "wb");
        for (const auto& frame : frames) std::fwrite(frame.data(), 1, frame.size(), f);
        std::fclose(f);
    }
    std::printf("x264 presets at 5,909,760 bit/s, key frame every 90 frames (9 s of the scene):\n");
    std::printf("  %-10s %8s %8s %8s\n", "preset", "time s", "CPU s", "SSIM");
    for (const char* preset : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"}) {
        const Run r = encodeWithFfmpeg(dir, frames, 9 * kFps, preset, std::string(preset) + ".mp4");
        std::printf("  %-10s %8.2f %8.2f %8.5f\n", preset, r.seconds, r.cpu, ssim(r.file, raw));
        std::fflush(stdout);
        fs::remove(r.file);
    }
    std::fflush(stdout);
    // The pinned run: this program again on two cores.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("%s", output("taskset -c 0,1 '" + self + "' --pinned 2>&1").c_str());
    fs::remove_all(dir);
    return 0;
}
