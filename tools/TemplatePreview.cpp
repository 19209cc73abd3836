#include "tools/TemplatePreview.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/AppComponents.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneFile.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/media/AudioClip.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/media/CameraInput.h"
#include "engine/media/AudioInput.h"
#include "engine/media/MediaRecorder.h"
#include "engine/media/RecordingClock.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/AssetPackageRequest.h"
#include "engine/ui/RawImage.h"
#include "engine/window/UiSystem.h"
#include "platform/AtomicFile.h"
#include "themes/LyricalSync.h"
#include "tools/TemplateArt.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The editor's photo slot in canvas units (720 × 1280, origin at the centre): where templates
// keep their window open.
constexpr const char* kPhotoSlot =
    R"("anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "anchoredPosition": [0, 40], "sizeDelta": [520, 720])";

// The stand-in photo: a person on a sunny hillside, drawn like the templates' art.
platform::Image samplePhoto() {
    // At 260 × 360 the picture is half the size of the 520 × 720 slot and has its shape, so it
    // isn't distorted. The two large green circles have their centres below the bottom edge, which
    // leaves just their tops as hills.
    return TemplateArt::draw(json::parse(R"({"size": [260, 360], "layers": [
        {"shape": "gradient", "colors": [[120, 186, 240], [196, 228, 250], [250, 236, 210]]},
        {"shape": "circle", "center": [200, 70], "radius": 30, "color": [255, 236, 150], "soft": 6},
        {"shape": "circle", "center": [40, 430], "radius": 170, "color": [120, 190, 110]},
        {"shape": "circle", "center": [240, 470], "radius": 190, "color": [86, 160, 92]},
        {"shape": "rect", "rect": [104, 236, 52, 90], "radius": 24, "color": [236, 96, 120]},
        {"shape": "circle", "center": [130, 212], "radius": 22, "color": [250, 214, 186]},
        {"shape": "ring", "center": [130, 208], "radius": 25, "width": 6, "color": [110, 70, 50]}
    ]})"));
}

}  // namespace

// The state behind one preview. `music` is a plain pointer to a component of the engine's scene,
// so it must not be used once the engine is gone; `object` can be tested for whether its target
// still exists.
struct TemplatePreview::Stage {
    Options options;
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::UiSystem> ui;
    std::unique_ptr<eng::AudioMixer> mixer;
    eng::AudioSource* music = nullptr;
    eng::Ref<eng::GameObject> object;
    int frames = 0;  // frames run since playback started

    // Playback frames go through here to be counted. Frames run on the engine directly, while
    // loading or waiting for the encoder, leave the count alone.
    void runFrame() {
        engine->runFrame();
        ++frames;
    }
    // Runs until the frame at `seconds` after the start has been drawn.
    void runTo(double seconds) {
        // At 30 frames a second, 1.5 seconds means frame 45. A moment already passed runs nothing,
        // as frames can't be taken back.
        const int last = static_cast<int>(std::lround(seconds * options.frameRate));
        while (frames < last) runFrame();
    }
    platform::Image readBack() {
        platform::Image image;
        image.width = ui->renderer()->width();
        image.height = ui->renderer()->height();
        ui->renderer()->readPixels(image.rgba);
        return image;
    }
};

namespace {

// Hands the lines to the template's lyric block through a lyrics file, as the editor does, and
// waits for it to report them loaded.
void loadLyrics(LyricalSync& lyrics, const std::vector<SampleSitePacker::LyricLine>& lines) {
    // The lines are wrapped as a "_LyricalContent" list with one entry, whose "English" list holds
    // a text and a time for each line.
    json english = json::array();
    for (auto& l : lines) english.push_back({{"Lyrics", l.text}, {"LyricsTime", l.endsAt}});
    const std::string document = json{{"_LyricalContent", json::array({json{{"English", english}}})}}.dump();
    const ConstSettings keys;
    Const::configure(keys);  // the app's own passwords, which the lyric block deciphers with
    // The process id keeps previews running side by side from overwriting each other's lyrics.
    const fs::path file = fs::temp_directory_path() / ("glimmora-preview-lyrics-" + std::to_string(::getpid()));
    platform::writeFileAtomically(file, CryptoHelper::encipherWithPassword(document, keys.lyricsText_json_DecriptPass));
    bool loaded = false;
    // The answer has to come before this call returns: the file is deleted and `loaded` tested
    // straight after, and the callback refers to a local variable.
    lyrics.setDetailsButtons(file.string(), [&loaded](bool ok) { loaded = ok; });
    // The file goes before the result is tested, so a refusal leaves nothing behind. With an error
    // code, a failed removal doesn't throw and hide the real outcome.
    std::error_code ec;
    fs::remove(file, ec);
    if (!loaded) throw std::runtime_error("the template's lyric block did not take the lyrics");
}

}  // namespace

TemplatePreview::TemplatePreview(const fs::path& packageFile, const std::string& assetName, std::vector<float> music,
                                 int sampleRate, const std::vector<SampleSitePacker::LyricLine>& lyrics,
                                 Options options)
    : stage_(std::make_unique<Stage>()) {
    Stage& s = *stage_;
    s.options = options;
    registerAppComponents();
    eng::EngineOptions engineOptions;
    engineOptions.paced = false;
    engineOptions.frameRate = options.frameRate;
    s.engine = std::make_unique<eng::Engine>(engineOptions);
    eng::Screen::setResolution(options.width, options.height);
    s.ui = std::make_unique<eng::UiSystem>(*s.engine);
    s.mixer = std::make_unique<eng::AudioMixer>(*s.engine);

    // The template's holder is 720 × 1280, the canvas units the photo slot is given in.
    // playOnAwake is off so that the music waits for play() at the end of the constructor.
    eng::SceneFile::loadText(s.engine->scene(),
                             std::string(R"({"objects": [{"name": "Canvas",
        "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "Image", "color": [0, 0, 0, 1]}],
        "children": [
          {"name": "Photo", "components": [{"type": "RectTransform", )") +
                                 kPhotoSlot +
                                 R"(}, {"type": "RawImage"}]},
          {"name": "Template", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
            "sizeDelta": [720, 1280]}]},
          {"name": "Music", "components": [{"type": "AudioSource", "playOnAwake": false}]}
        ]}]})",
                             "preview stage");
    eng::Scene& scene = s.engine->scene();
    const platform::Image photo = samplePhoto();
    scene.find("Canvas/Photo")->getComponent<eng::RawImage>()->texture =
        std::make_shared<eng::Texture2D>(photo.width, photo.height, photo.rgba, "sample photo");

    // Loading runs beside the frames, so the engine must keep running for the request to finish.
    // These frames come before playback and are not counted.
    auto request = eng::AssetPackage::loadFromFile(packageFile);
    while (!request->isDone()) {  // the worker reads the package; frames finish it
        s.engine->runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto package = request->package();
    if (!package) throw std::runtime_error(packageFile.string() + ": " + request->error());
    const auto taken = package->loadObject(assetName, scene.find("Canvas/Template"));
    // Tested after the package is unloaded, so the package is let go on failure too; `taken` still
    // holds the error text.
    eng::GameObject* object = taken->object();
    package->unload(true);
    if (!object) throw std::runtime_error(packageFile.string() + ": " + taken->error());
    // Sets the root's scale to one, whatever the package gave it.
    object->transform.localScale = {1, 1, 1};
    s.object = eng::Ref<eng::GameObject>(object);

    const auto clip = eng::AudioClip::fromSamples("music", std::move(music), 2, sampleRate);
    s.music = scene.find("Canvas/Music")->getComponent<eng::AudioSource>();
    s.music->setClip(clip);
    s.engine->runFrame();  // the template's components start

    // The template clip ends together with the music, as in the editor.
    if (auto* animator = object->getComponent<eng::Animator>()) {
        const auto info = animator->getCurrentAnimatorClipInfo(0);
        // Both lengths must be above zero, or the speed would be zero or a division by zero. A 12
        // second clip with 10 seconds of music gets speed 1.2 and so ends after 10 seconds.
        if (!info.empty() && info.front().clip && info.front().clip->length > 0 && clip->length() > 0 &&
            info.front().clip->length != clip->length()) {
            animator->speed = info.front().clip->length / clip->length();
            animator->play(info.front().clip->name, -1, 0);
        }
    }
    auto* lyricBlock = object->getComponent<LyricalSync>();
    // A template without a lyric block is fine; the given lines are then ignored. No frame runs
    // between starting the lyrics and starting the music, so both begin on the same frame.
    if (lyricBlock) {
        loadLyrics(*lyricBlock, lyrics);
        lyricBlock->stopLyrics();
        lyricBlock->playLyrics();
    }
    s.music->play();
}

// The UI and the mixer were built on the engine, so they are released before it, in reverse order
// of creation.
TemplatePreview::~TemplatePreview() {
    if (!stage_) return;
    stage_->mixer.reset();
    stage_->ui.reset();
    stage_->engine.reset();
}

eng::GameObject& TemplatePreview::object() {
    if (!stage_->object) throw std::logic_error("the template object is gone");
    return *stage_->object;
}

// Ask for moments in rising order: after a call for 2 seconds, a call for 1 second returns the
// picture of second 2 again.
platform::Image TemplatePreview::frameAt(double seconds) {
    stage_->runTo(seconds);
    return stage_->readBack();
}

// Both times count from the current frame, not from the start of playback. After frameAt(1) at 30
// frames a second, recording 10 seconds takes frames 31 to 330.
platform::Image TemplatePreview::record(const fs::path& mp4, double seconds, double stillAt) {
    Stage& s = *stage_;
    eng::MediaRecorderSettings settings;
    settings.path = mp4;
    settings.width = s.options.width;
    settings.height = s.options.height;
    settings.frameRate = s.options.frameRate;
    settings.videoBitrate = 900'000;  // a small preview: under 1 MiB for ten seconds
    settings.audioBitrate = 96'000;
    settings.x264Preset = "faster";
    bool finished = false;
    std::string error;
    // Success and failure both set `finished`, so the wait further down ends either way, and
    // `error` tells them apart. The callbacks refer to locals, so this method must not return
    // before one of them has come.
    eng::MediaRecorder recorder(
        settings, [&](const std::string&) { finished = true; },
        [&](const std::string& e) {
            error = e;
            finished = true;
        });
    auto clock = std::make_shared<eng::RecordingClock>();
    platform::Image still;
    {
        // The inputs live in an inner scope because they refer to the recorder. They are disposed
        // of before it, once the last frame has run, so the frames of the later wait don't enter
        // the video.
        eng::CameraInput camera(recorder, clock, *s.ui);
        eng::AudioInput audio(recorder, clock);
        const int start = s.frames;
        // The count is raised before it is compared, so a stillAt of 0, or one beyond the
        // recording's end, matches no frame. The picture is then read after the encoder has
        // finished.
        const int stillFrame = start + static_cast<int>(std::lround(stillAt * s.options.frameRate));
        const int end = start + static_cast<int>(std::lround(seconds * s.options.frameRate));
        while (s.frames < end) {
            s.runFrame();
            if (s.frames == stillFrame) still = s.readBack();
        }
        audio.dispose();
        camera.dispose();
    }
    recorder.dispose();
    while (!finished) {  // the encoder finishes the file on its thread
        s.engine->runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!error.empty()) throw std::runtime_error(mp4.string() + ": " + error);
    if (still.rgba.empty()) still = s.readBack();
    return still;
}

platform::Image TemplatePreview::thumbnailOf(const platform::Image& frame, int width, int height) {
    // A window of the thumbnail's shape, as wide as the frame, from just below its top: the title
    // and the framed photo slot.
    const double scale = static_cast<double>(frame.width) / width;
    const double windowHeight = height * scale;
    // Starts 3% down, but no lower than lets the window fit. A 720 × 1280 frame for a 180 × 240
    // thumbnail has scale 4 and a window 960 high, so the top is 38.4, below the limit of 320. A
    // window taller than the frame starts at 0.
    const double top = std::clamp(frame.height * 0.03, 0.0, std::max(0.0, frame.height - windowHeight));
    platform::Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width * height * 4));
    // Each output pixel is the mean of the frame pixels it covers.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At least one source pixel is taken even when the frame is smaller than the
            // thumbnail: at scale 0.5, x = 1 would otherwise span 0 to 0 and average nothing.
            const int x0 = static_cast<int>(x * scale), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * scale));
            const int y0 = static_cast<int>(top + y * scale),
                      y1 = std::max(y0 + 1, static_cast<int>(top + (y + 1) * scale));
            double sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int sy = y0; sy < std::min(y1, frame.height); ++sy)
                for (int sx = x0; sx < std::min(x1, frame.width); ++sx, ++n)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += frame.rgba[static_cast<std::size_t>((sy * frame.width + sx) * 4 + c)];
            // Where the window reaches below the frame, n stays 0 and the pixel becomes black
            // instead of dividing by zero.
            for (int c = 0; c < 4; ++c)
                out.rgba[static_cast<std::size_t>((y * width + x) * 4 + c)] =
                    static_cast<std::uint8_t>(n ? std::lround(sum[c] / n) : 0);
        }
    // Overwrites the averaged alpha so that the thumbnail is opaque, including any rows the frame
    // didn't reach.
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return out;
}

}  // namespace tools
