#pragma once
// A small editor scene to record: a photo, a panel whose colour follows the music's time (so a
// decoded frame tells which moment of the music it shows), a save button, the render view, the
// recording component and the music-end watcher. A host component stands in for the main
// controller: it owns the recording flow and plays the music for it, as the editor does.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "content/Const.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"
#include "platform/HostFolders.h"
#include "platform/MediaTestSupport.h"
#include "platform/Toast.h"
#include "recording/DefaultAudio.h"
#include "recording/RecordingComponents.h"
#include "recording/RecordingFlow.h"
#include "recording/VideoRecord.h"
#include "tools/ToolTestSupport.h"
#include "ui/UiTestSupport.h"

namespace rectest {

namespace fs = std::filesystem;
constexpr int kRate = 44100;

// The photo's colours: its middle band, and the pure colours of its patches, left to right.
inline constexpr std::array<int, 3> kOrange{250, 140, 20};
inline constexpr std::array<std::array<int, 3>, 5> kPatches{
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}}};

// The panel's colour for a moment of the music: a new colour every half second.
inline std::array<int, 3> colourAt(double seconds) {
    static const std::array<std::array<int, 3>, 6> table{
        {{230, 40, 40}, {40, 200, 60}, {40, 70, 230}, {240, 220, 40}, {200, 40, 210}, {40, 220, 220}}};
    const auto step = static_cast<std::size_t>(std::max(0.0, seconds) * 2);
    return table[step % table.size()];
}

// Music with structure, so that a shifted copy does not correlate: a tone under a tremolo and a
// rising chirp, different on the two sides.
inline std::vector<float> music(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> s(frames * 2);
    const double pi2 = 2 * std::numbers::pi;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[2 * i] = static_cast<float>(0.3 * std::sin(pi2 * 440 * t) * (0.6 + 0.4 * std::sin(pi2 * 3 * t)) +
                                      0.2 * std::sin(pi2 * (200 + 150 * t) * t));
        s[2 * i + 1] = static_cast<float>(0.25 * std::sin(pi2 * 660 * t) + 0.1 * std::sin(pi2 * 97 * t));
    }
    return s;
}

// Sets its graphic's colour from the music's time, every frame.
class TimeColour : public eng::Component {
    GLIMMORA_COMPONENT(TimeColour)
public:
    eng::Ref<eng::AudioSource> music;
    void update() override {
        auto* graphic = gameObject()->getComponent<eng::Graphic>();
        if (!graphic || !music) return;
        const auto c = colourAt(music->time());
        graphic->color = eng::Color{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
    }
    static void reflect(eng::TypeBuilder<TimeColour>& t) { t.field("music", &TimeColour::music); }
};

// The main controller's part that the tests drive: the flow with its view, and the editor's
// playback as hooks.
class RecordingHost : public eng::Component {
    GLIMMORA_COMPONENT(RecordingHost)
public:
    eng::Ref<eng::GameObject> SaveVideoPopup, outerVideoBlack, VideoArea, videoRenderAreaParent, outerBgOriginalParent,
        videoAreaOriginalParent, videoRendering, videoEditing, renderCamObjct, uiCam, infoArea, loadingScreen;
    eng::Ref<eng::AudioSource> music;
    eng::Ref<eng::RawImage> photo;
    RecordingFlow flow{*this, RecordingView{SaveVideoPopup, outerVideoBlack, VideoArea, videoRenderAreaParent,
                                            outerBgOriginalParent, videoAreaOriginalParent, videoRendering,
                                            videoEditing, renderCamObjct, uiCam, infoArea, loadingScreen}};
    fs::path outputFolder;
    std::vector<std::string> stored;  // videos handed over
    int editorClosed = 0, templateDestroyed = 0, musicStops = 0;
    eng::Subscription storedLink, stoppedLink;

    void awake() override {
        flow.registerInstance();
        flow.outputFolder = [this] { return outputFolder.string() + "/"; };
        flow.hooks.stopPlayback = [this] {
            if (music) music->stop();
        };
        flow.hooks.prepareTemplate = flow.hooks.stopPlayback;
        flow.hooks.playFromStart = [this] {
            if (!music) return;
            music->stop();
            music->play();
        };
        flow.hooks.destroyTemplate = [this] { ++templateDestroyed; };
        flow.hooks.closeEditor = [this] { ++editorClosed; };
        flow.hooks.firstPhoto = [this] { return photo ? photo->texture : nullptr; };
        storedLink = flow.videoStored.subscribe([this](const std::string& path) { stored.push_back(path); });
        stoppedLink = flow.musicStopped.subscribe([this] { ++musicStops; });
    }
    void onSaveVideoBtnClicl() { flow.onSaveVideoBtnClicl(); }

    static void reflect(eng::TypeBuilder<RecordingHost>& t) {
        t.field("SaveVideoPopup", &RecordingHost::SaveVideoPopup)
            .field("outerVideoBlack", &RecordingHost::outerVideoBlack)
            .field("VideoArea", &RecordingHost::VideoArea)
            .field("videoRenderAreaParent", &RecordingHost::videoRenderAreaParent)
            .field("outerBgOriginalParent", &RecordingHost::outerBgOriginalParent)
            .field("videoAreaOriginalParent", &RecordingHost::videoAreaOriginalParent)
            .field("videoRendering", &RecordingHost::videoRendering)
            .field("videoEditing", &RecordingHost::videoEditing)
            .field("infoArea", &RecordingHost::infoArea)
            .field("music", &RecordingHost::music)
            .field("photo", &RecordingHost::photo)
            .method("onSaveVideoBtnClicl", &RecordingHost::onSaveVideoBtnClicl);
    }
};

// The editor scene: the video area (photo and colour panel) inside the editor, the save button
// over it, the render view (hidden) that the video area moves into while recording.
inline std::string editorScene(int videoWidth, int videoHeight) {
    return R"({"objects": [
  {"name": "Host", "components": [{"type": "RecordingHost",
     "outerVideoBlack": {"ref": "Canvas/Editor/Black"}, "VideoArea": {"ref": "Canvas/Editor/VideoArea"},
     "videoRenderAreaParent": {"ref": "Canvas/Rendering/Area"},
     "outerBgOriginalParent": {"ref": "Canvas/Editor"}, "videoAreaOriginalParent": {"ref": "Canvas/Editor"},
     "videoRendering": {"ref": "Canvas/Rendering"}, "videoEditing": {"ref": "Canvas/Editor/Controls"},
     "infoArea": {"ref": "Canvas/Rendering/Info"},
     "music": {"ref": "Music"}, "photo": {"ref": "Canvas/Editor/VideoArea/Photo"}}]},
  {"name": "Music", "components": [{"type": "AudioSource", "playOnAwake": false}]},
  {"name": "Watcher", "components": [{"type": "DefaultAudio", "musicAudioSource": {"ref": "Music"}}]},
  {"name": "Recorder", "components": [{"type": "VideoRecord", "videoWidth": )" +
           std::to_string(videoWidth) + R"(, "videoHeight": )" + std::to_string(videoHeight) + R"(}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Editor", "components": [{"type": "RectTransform"}], "children": [
      {"name": "Black", "components": [{"type": "RectTransform"}, {"type": "Image", "color": [0, 0, 0, 1]}]},
      {"name": "VideoArea", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Photo", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [1, 1]},
                                         {"type": "RawImage"}]},
        {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0.5]},
                                         {"type": "Image"}, {"type": "TimeColour", "music": {"ref": "Music"}}]}]},
      {"name": "Controls", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Save", "components": [
          {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [200, 100]},
          {"type": "Image", "color": [1, 1, 1, 1]},
          {"type": "Button", "onClick": [{"target": "Host", "method": "RecordingHost.onSaveVideoBtnClicl"}]}]}]}]},
    {"name": "Rendering", "active": false, "components": [{"type": "RectTransform"}], "children": [
      {"name": "Area", "components": [{"type": "RectTransform"}]},
      {"name": "Info", "components": [{"type": "RectTransform"}]}]}]}
]})";
}

// The scene headless and rendering, with a data root and an output folder of its own.
struct EditorScene {
    tooltest::ScratchDir scratch;
    fs::path root;  // the scratch folder unless given
    fs::path dataRoot = root / "data";
    fs::path output = root / "pictures" / "Glimmora Video Maker";
    std::unique_ptr<uitest::UiScene> ui;
    std::unique_ptr<eng::AudioMixer> mixer;
    std::vector<float> samples;
    std::shared_ptr<eng::Texture2D> photo;

    explicit EditorScene(double musicSeconds, int videoWidth = 720, int videoHeight = 1280, fs::path in = {})
        : root(in.empty() ? scratch.path() : in) {
        fs::create_directories(dataRoot / "VideoThumbnail");
        fs::create_directories(output);
        Const::appDataStorePath = dataRoot.string();
        registerRecordingComponents();
        eng::TypeRegistry::global().add<TimeColour>();
        eng::TypeRegistry::global().add<RecordingHost>();
        ui = std::make_unique<uitest::UiScene>(true);
        mixer = std::make_unique<eng::AudioMixer>(*ui->engine);
        ui->load(editorScene(videoWidth, videoHeight));
        host().outputFolder = output;
        samples = music(musicSeconds);
        ui->get<eng::AudioSource>("Music").setClip(eng::AudioClip::fromSamples("song", samples, 2, kRate));
        // The photo, 200 × 120 (the thumbnail keeps the texture's own size): an orange band
        // across its middle (rows 40 to 80), and above and below it a row of pure colour
        // patches (kPatches, 40 pixels wide each).
        std::vector<std::uint8_t> px(200 * 120 * 4);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                const std::array<int, 3> c = y >= 40 && y < 80 ? kOrange : kPatches[static_cast<std::size_t>(x / 40)];
                std::uint8_t* p = &px[(static_cast<std::size_t>(y) * 200 + x) * 4];
                p[0] = static_cast<std::uint8_t>(c[0]), p[1] = static_cast<std::uint8_t>(c[1]);
                p[2] = static_cast<std::uint8_t>(c[2]), p[3] = 255;
            }
        photo = std::make_shared<eng::Texture2D>(200, 120, px);
        ui->get<eng::RawImage>("Canvas/Editor/VideoArea/Photo").texture = photo;
        ui->frames(3);
    }
    ~EditorScene() {
        mixer.reset();  // before the engine it mixes for
        ui.reset();
        VideoRecord::videoPath.clear();
        Const::appDataStorePath.clear();
    }

    RecordingHost& host() { return ui->get<RecordingHost>("Host"); }
    RecordingFlow& flow() { return host().flow; }
    eng::AudioSource& musicSource() { return ui->get<eng::AudioSource>("Music"); }

    void tapSave() {
        auto in = ui->input();
        in.tap("Canvas/Editor/Controls/Save");
        ui->settle();
    }
    // Runs frames until the condition holds (the encoder finishes on its own thread).
    template <class F>
    bool runUntil(F condition, int maxFrames = 20000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (condition()) return true;
            ui->engine->runFrame();
            if (!flowRecording()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    bool flowRecording() { return flow().isStartRecord; }

    // What a user would see of the output folder: its files that are not hidden.
    std::vector<fs::path> visibleVideos() const { return visible(output); }
    std::vector<fs::path> thumbnails() const { return visible(dataRoot / "VideoThumbnail"); }
    static std::vector<fs::path> visible(const fs::path& folder) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string()[0] != '.') out.push_back(e.path());
        return out;
    }
    static std::size_t entries(const fs::path& folder) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
        return n;
    }
};

// Decoded frames of a video at given times, as RGB24.
inline std::vector<std::uint8_t> frameAt(const fs::path& video, double seconds, int width, int height) {
    const std::string raw = mediatest::run("ffmpeg -nostdin -loglevel error -ss " + std::to_string(seconds) + " -i " +
                                           mediatest::quoted(video) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -s " +
                                           std::to_string(width) + "x" + std::to_string(height) + " -");
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

// A decoded frame as a player that honours the stream's colour tags shows it: the YUV matrix and
// range the stream names (an untagged matrix taken as BT.709, as browsers take HD video, and an
// untagged range as limited), as RGB24.
inline std::vector<std::uint8_t> frameAsTagged(const fs::path& video, double seconds, int width, int height) {
    const auto streams = mediatest::probe(video)["streams"];
    std::string matrix = "bt709", range = "tv";
    for (const auto& st : streams)
        if (st["codec_type"] == "video") {
            const std::string named = st.value("color_space", "unknown");
            if (named == "smpte170m" || named == "bt709") matrix = named;
            if (named == "bt470bg") matrix = "bt470";
            if (st.value("color_range", "unknown") == "pc") range = "pc";
        }
    const std::string raw = mediatest::run(
        "ffmpeg -nostdin -loglevel error -ss " + std::to_string(seconds) + " -i " + mediatest::quoted(video) +
        " -frames:v 1 -vf scale=" + std::to_string(width) + ":" + std::to_string(height) +
        ":in_color_matrix=" + matrix + ":in_range=" + range + ",format=rgb24 -f rawvideo -");
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

// A decoded frame as a colour-managed player shows it on an sRGB screen: the stream's matrix,
// range, primaries and transfer all honoured (zimg converts to BT.709 primaries and the sRGB
// curve; a stream that names none of them is refused), as RGB24 at the video's own size.
inline std::vector<std::uint8_t> frameOnSrgbScreen(const fs::path& video, double seconds) {
    const std::string raw = mediatest::run("ffmpeg -nostdin -loglevel error -ss " + std::to_string(seconds) + " -i " +
                                           mediatest::quoted(video) +
                                           " -frames:v 1 -vf zscale=p=bt709:t=iec61966-2-1:m=gbr:r=full,format=gbrp,"
                                           "format=rgb24 -f rawvideo -");
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

inline std::array<int, 3> pixel(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

inline int distance(std::array<int, 3> a, std::array<int, 3> b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

}  // namespace rectest
