// Recording 30 s of a moving 720 × 1280 test pattern with sound, headless, through the engine's
// recorder (camera and audio inputs, MP4 with H.264 + AAC), side by side with the `ffmpeg`
// command encoding the same raw frames and the same sound with the same settings. Prints:
// - the time ratio against ffmpeg (target: at most 1.25) and the speed against real time
//   (target: at least 5);
// - peak memory after a 10 s and after a 30 s recording (target: no growth with length);
// - the start and length of both streams of the file (target: within one frame).
// It asserts nothing.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/media/AudioInput.h"
#include "engine/media/AudioSource.h"
#include "engine/media/CameraInput.h"
#include "engine/GameObject.h"
#include "engine/media/MediaRecorder.h"

namespace {

namespace fs = std::filesystem;
// The ffmpeg command below spells out 30 and 44100 as literals, so a change of kFps or kRate has
// to be made there too.
constexpr int kWidth = 720, kHeight = 1280, kFps = 30, kRate = 44100;

// Steady clock, so a change of the system time cannot distort a run; only the difference of two
// readings has a meaning.
double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A high-water mark of this process: it never falls, even after memory is freed, so main has to
// read it between runs, in order. Linux reports it in KiB.
long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 5 s loop of music (looped by the source, so memory does not depend on the length).
std::vector<float> musicLoop() {
    std::vector<float> s(static_cast<std::size_t>(5 * kRate) * 2);
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v =
            0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.2 * std::sin(2 * std::numbers::pi * 330 * t);
        // The tones sum to at most 0.5 and the tremolo factor stays within 0 to 1, so nothing
        // clips. In 5 s, 220, 330 and 2 Hz complete 1100, 1650 and 10 whole cycles, so the loop
        // joins without a click.
        s[2 * i] = s[2 * i + 1] = static_cast<float>(v * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 2 * t)));
    }
    return s;
}

// The test pattern: a colour field twice the frame's height that scrolls one row block per frame.
class Pattern {
public:
    Pattern() : field_(static_cast<std::size_t>(kWidth) * kHeight * 2 * 4) {
        for (int y = 0; y < 2 * kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &field_[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                p[0] = static_cast<std::uint8_t>((x * 255) / kWidth);
                // Green repeats every 1280 rows, and so does the 80-row cycle of the checks below.
                // The lower half therefore equals the upper one, and the scroll wraps without a
                // jump.
                p[1] = static_cast<std::uint8_t>((y % kHeight) * 255 / kHeight);
                p[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) * 200);
                p[3] = 255;
            }
    }
    // Returns a window into field_ without copying, valid while the Pattern lives. The offset
    // stays below 1280, so the 1280 rows read from it fit into the 2560 stored. Frame 106 starts
    // at row 1272, frame 107 at 1284 % 1280 = 4.
    const std::uint8_t* frame(int n) const {
        const int offset = (n * 12) % kHeight;
        return field_.data() + static_cast<std::size_t>(offset) * kWidth * 4;
    }

private:
    std::vector<std::uint8_t> field_;
};

struct Run {
    double seconds = 0;
    fs::path file;
};

Run recordWithEngine(const fs::path& file, int frames, const Pattern& pattern) {
    eng::EngineOptions options;
    options.paced = false;
    options.frameRate = kFps;
    eng::Engine engine(options);
    eng::AudioMixer mixer(engine);
    auto* source = engine.scene().createObject("music")->addComponent<eng::AudioSource>();
    source->loop = true;
    source->setClip(eng::AudioClip::fromSamples("loop", musicLoop(), 2, kRate));
    // One frame before the clock starts, which keeps engine set-up and the synthesis of the music
    // out of the measured time.
    engine.runFrame();

    const double start = seconds();
    eng::MediaRecorderSettings settings;
    settings.path = file.string();
    settings.width = kWidth;
    settings.height = kHeight;
    // Both callbacks set this, failure included, because the wait loop at the end has no other way
    // out. It is declared before the recorder that refers to it, so it outlives it.
    bool done = false;
    auto clock = std::make_shared<eng::RecordingClock>();
    eng::MediaRecorder recorder(
        settings, [&](const std::string&) { done = true; },
        [&](const std::string& e) { std::printf("recording failed: %s\n", e.c_str()), done = true; });
    eng::CameraInput camera(recorder, clock);
    eng::AudioInput audio(recorder, clock);
    source->play();
    int n = 0;
    // Captures locals by reference and pushes one picture per call. It is cleared before the
    // inputs are disposed, so the frames run while waiting push nothing more.
    engine.renderStep = [&] { camera.pushFrame(pattern.frame(n++), kWidth, kHeight); };
    for (int i = 0; i < frames; ++i) engine.runFrame();
    engine.renderStep = nullptr;
    // Both inputs go before the recorder, so nothing feeds it once it is told to finish.
    audio.dispose();
    camera.dispose();
    recorder.dispose();
    // Finishing the file counts towards the measured time. The flag is a plain bool, so the
    // callbacks must arrive on this thread.
    while (!done) {
        engine.runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {seconds() - start, file};
}

Run encodeWithFfmpeg(const fs::path& dir, int frames, const Pattern& pattern) {
    // The same sound the engine records: the loop, repeated.
    const auto loop = musicLoop();
    const fs::path sound = dir / "sound.f32";
    {
        FILE* f = std::fopen(sound.c_str(), "wb");
        // Interleaved stereo values: 900 frames give 900 * 44100 / 30 * 2 = 2,646,000, exactly six
        // loops. For other lengths the last write is cut short.
        const std::size_t values = static_cast<std::size_t>(frames) * kRate / kFps * 2;
        for (std::size_t done = 0; done < values;) {
            const std::size_t n = std::min(loop.size(), values - done);
            std::fwrite(loop.data(), sizeof(float), n, f);
            done += n;
        }
        std::fclose(f);
    }
    const fs::path out = dir / "ffmpeg.mp4";
    // The preset is read from the recorder's own defaults, so both sides keep using the same one
    // if that default changes.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + " -r 30 -i - -f f32le -ar 44100 -ac 2 -i '" + sound.string() +
        "' -c:v libx264 -preset " + platform::Mp4RecorderSettings{}.x264Preset +
        " -b:v 5909760 -g 90 -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart '" + out.string() + "'";
    // Started after the sound file is written, so only the command itself is timed, its start-up
    // included.
    const double start = seconds();
    FILE* pipe = popen(command.c_str(), "w");
    for (int i = 0; i < frames; ++i)
        std::fwrite(pattern.frame(i), 1, static_cast<std::size_t>(kWidth) * kHeight * 4, pipe);
    // Closing the pipe ends ffmpeg's video input, and pclose then waits for it to exit, so the
    // time includes the last frames and the faststart pass.
    pclose(pipe);
    return {seconds() - start, out};
}

// The file must be complete by now; if ffprobe prints nothing, the parse throws.
nlohmann::json probe(const fs::path& file) {
    FILE* pipe = popen(("ffprobe -v error -show_streams -of json '" + file.string() + "'").c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return nlohmann::json::parse(text);
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("glimmora-recorder-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Pattern pattern;
    // Read after the pattern is built, so its 7 MiB are already in the baseline.
    const long baseline = peakRssKiB();

    // The short recording has to come first: after a longer one the peak would already be raised
    // and growth could not show.
    const Run shortRun = recordWithEngine(dir / "short.mp4", 10 * kFps, pattern);
    const long afterShort = peakRssKiB();
    const Run ours = recordWithEngine(dir / "engine.mp4", 30 * kFps, pattern);
    const long afterLong = peakRssKiB();
    const Run theirs = encodeWithFfmpeg(dir, 30 * kFps, pattern);

    std::printf("30 s of 720x1280 at 30 fps with sound, headless\n");
    std::printf("  engine recorder: %.2f s   ffmpeg command: %.2f s\n", ours.seconds, theirs.seconds);
    std::printf("  time ratio engine / ffmpeg: %.3f (target <= 1.25)\n", ours.seconds / theirs.seconds);
    std::printf("  speed against real time: %.2fx (target >= 5)\n", 30.0 / ours.seconds);
    // Whole-number division: growth below 1024 KiB prints as 0 MiB.
    std::printf(
        "  peak memory: before %ld MiB, after 10 s recording %ld MiB, after 30 s recording %ld MiB "
        "(growth 10 s -> 30 s: %ld MiB)\n",
        baseline / 1024, afterShort / 1024, afterLong / 1024, (afterLong - afterShort) / 1024);
    (void)shortRun;

    const auto info = probe(ours.file);
    double start[2] = {0, 0}, length[2] = {0, 0};
    for (const auto& s : info["streams"]) {
        // Slot 0 is video; a stream of another type lands in slot 1.
        const int i = s["codec_type"] == "video" ? 0 : 1;
        // ffprobe's JSON gives these times as strings, not numbers, hence the conversion.
        start[i] = std::stod(s["start_time"].get<std::string>());
        length[i] = std::stod(s["duration"].get<std::string>());
    }
    std::printf("  video: start %.4f s, length %.4f s; audio: start %.4f s, length %.4f s\n", start[0], length[0],
                start[1], length[1]);
    std::printf("  audio - video: start %+.4f s, end %+.4f s (one frame: %.4f s)\n", start[1] - start[0],
                (start[1] + length[1]) - (start[0] + length[0]), 1.0 / kFps);
    fs::remove_all(dir);
    return 0;
}
