#pragma once
// Installed templates made in the test, opened from the real home list: each template has its
// folder (manifest with enciphered names, a 60 s MP3 made by ffmpeg, an enciphered lyrics file)
// and its asset package in "/magic/" (an object with an Animator whose clip turns a bar's red from
// 0 to 1 over the clip, optionally an OverlayColorSet, a name label and a lyric block). The home
// catalog's cache lists them, so the app starts offline and shows them with their "play" face.

#include <optional>

#include <nlohmann/json.hpp>

#include "catalog/HomeVideo_Data.h"
#include "crop/PhotoPick.h"
#include "content/ContentTestSupport.h"
#include "content/CryptoHelper.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSettings.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "packages/PackageTestSupport.h"
#include "platform/AudioDecoder.h"
#include "platform/GalleryPicker.h"
#include "platform/MediaTestSupport.h"
#include "ui/UiTestSupport.h"

namespace editortest {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Where the editor's parts are in the app's scene.
inline const std::string kEditor = "Canvas/VideoEditingScreen";
inline const std::string kButtons = "Canvas/VideoEditingScreen/VideoEditing/PhotoSelection/PhotoButtons/Content/";
inline const std::string kLayer = "Canvas/VideoEditingScreen/TemplateAnchor/Stage/PhotoLayer";
inline const std::string kCrop = "Canvas/CropScreen";

struct TestTemplate {
    std::string asset;  // the template's asset package and object name
    // PicturesOverBudget: three 4096 x 4096 pictures; DeepPackage: an object field nested 200,000 deep.
    enum class Kind {
        Good,
        NoManifest,
        BrokenPackage,
        BrokenMusic,
        UnsafeNames,
        PicturesOverBudget,
        DeepPackage
    } kind = Kind::Good;
    float clipSeconds = 30;
    float animatorSpeed = 1;
    // Without a value the template carries no OverlayColorSet.
    std::optional<std::vector<eng::Color>> beatColors;
    eng::Color restColor{0, 0, 1, 1};
    bool nameLabel = true;
    bool lyrics = true;
};

// Lyric lines of every template: "one" until 2 s, "two" until 4 s.
inline json lyricsDocument() {
    return json{{"_LyricalContent",
                 json::array({json{{"English", json::array({json{{"Lyrics", "one"}, {"LyricsTime", "2"}},
                                                            json{{"Lyrics", "two"}, {"LyricsTime", "4"}}})}}})}};
}

inline json rect(json anchorMin, json anchorMax, json position, json size) {
    return json{{"type", "RectTransform"},
                {"anchorMin", std::move(anchorMin)},
                {"anchorMax", std::move(anchorMax)},
                {"anchoredPosition", std::move(position)},
                {"sizeDelta", std::move(size)}};
}

inline json templateObject(const TestTemplate& t) {
    json root{{"name", t.asset}};
    json components = json::array({json{{"type", "RectTransform"}}});
    components.push_back(json{{"type", "Animator"}, {"controller", "package:main"}, {"speed", t.animatorSpeed}});
    if (t.beatColors) {
        json colors = json::array();
        for (auto& c : *t.beatColors) colors.push_back(json::array({c.r, c.g, c.b, c.a}));
        components.push_back(json{{"type", "OverlayColorSet"},
                                  {"beatColors", colors},
                                  {"restColor", json::array({t.restColor.r, t.restColor.g, t.restColor.b, 1})}});
    }
    if (t.nameLabel) components.push_back(json{{"type", "AddingText"}, {"text", json{{"ref", "./Name"}}}});
    if (t.lyrics)
        components.push_back(
            json{{"type", "LyricalSync"},
                 {"anim", json{{"ref", "./Lyrics"}}},
                 {"lyricsTxt", json::array({json{{"texts", json::array({json{{"ref", "./Lyrics/Line0"}}})}},
                                            json{{"texts", json::array({json{{"ref", "./Lyrics/Line1"}}})}}})}});
    root["components"] = components;
    json children = json::array();
    children.push_back(
        json{{"name", "Bar"},
             {"components", json::array({rect({0, 0}, {1, 0}, {0, 20}, {0, 40}),
                                         json{{"type", "Image"}, {"color", json::array({0, 0, 0, 1})}}})}});
    children.push_back(json{{"name", "Name"},
                            {"components", json::array({rect({0.5, 1}, {0.5, 1}, {0, -100}, {600, 100}),
                                                        json{{"type", "Text"}, {"text", "?"}, {"fontSize", 60}}})}});
    auto line = [](const char* name) {
        return json{{"name", name},
                    {"components", json::array({rect({0.5, 0.5}, {0.5, 0.5}, {0, -300}, {600, 100}),
                                                json{{"type", "CanvasGroup"}, {"alpha", 0}},
                                                json{{"type", "Text"}, {"fontSize", 48}}})}};
    };
    children.push_back(json{{"name", "Lyrics"},
                            {"components", json::array({json{{"type", "RectTransform"}},
                                                        json{{"type", "Animator"}, {"controller", "package:lyrics"}}})},
                            {"children", json::array({line("Line0"), line("Line1")})}});
    root["children"] = children;
    return json{{"objects", json::array({root})}};
}

inline json mainController(float clipSeconds) {
    json curve{{"path", "Bar"},
               {"component", "Image"},
               {"field", "color.r"},
               {"keys", json::array({json{{"time", 0}, {"value", 0}}, json{{"time", clipSeconds}, {"value", 1}}})}};
    json clip{{"name", "Main"}, {"length", clipSeconds}, {"curves", json::array({curve})}};
    json layer{{"name", "Base"}, {"states", json::array({json{{"name", "Main"}, {"clip", "Main"}}})}};
    return json{{"controller", json{{"clips", json::array({clip})}, {"layers", json::array({layer})}}}};
}

// Two lyric clips (each fades its line in) and "FinalOut" (both lines out).
inline json lyricController() {
    auto fade = [](const char* path, double from, double to) {
        return json{{"path", path},
                    {"component", "CanvasGroup"},
                    {"field", "alpha"},
                    {"keys", json::array({json{{"time", 0}, {"value", from}}, json{{"time", 0.25}, {"value", to}}})}};
    };
    json clips = json::array(
        {json{{"name", "Lyric1"}, {"length", 1}, {"curves", json::array({fade("Line0", 0, 1), fade("Line1", 0, 0)})}},
         json{{"name", "Lyric2"}, {"length", 1}, {"curves", json::array({fade("Line1", 0, 1), fade("Line0", 0, 0)})}},
         json{{"name", "FinalOut"},
              {"length", 1},
              {"curves", json::array({fade("Line0", 0, 0), fade("Line1", 0, 0)})}}});
    json states = json::array();
    json any = json::array();
    json parameters = json::array();
    for (const char* name : {"Lyric1", "Lyric2", "FinalOut"}) {
        states.push_back(json{{"name", name}, {"clip", name}});
        any.push_back(json{{"to", name}, {"conditions", json::array({json{{"parameter", name}}})}});
        parameters.push_back(json{{"name", name}});
    }
    json layer{{"name", "Base"}, {"defaultState", "FinalOut"}, {"states", states}, {"anyState", any}};
    return json{{"controller", json{{"parameters", parameters}, {"clips", clips}, {"layers", json::array({layer})}}}};
}

inline packagetest::Files templatePackage(const TestTemplate& t) {
    json manifest{{"format", 1}, {"name", t.asset}};
    manifest["objects"][t.asset] = "objects/template.json";
    manifest["resources"]["animations"]["main"] = "animations/main.json";
    manifest["resources"]["animations"]["lyrics"] = "animations/lyrics.json";
    packagetest::Files files{{"objects/template.json", templateObject(t).dump(2)},
                             {"animations/main.json", mainController(t.clipSeconds).dump(2)},
                             {"animations/lyrics.json", lyricController().dump(2)}};
    if (t.kind == TestTemplate::Kind::PicturesOverBudget) {
        static const std::string big = packagetest::solidPng(4096, 4096, 1, 2, 3);
        for (const char* name : {"big1", "big2", "big3"}) {
            manifest["resources"]["textures"][name] = std::string("textures/") + name + ".png";
            files[std::string("textures/") + name + ".png"] = big;
        }
    }
    if (t.kind == TestTemplate::Kind::DeepPackage) {
        std::string& object = files["objects/template.json"];
        object.insert(object.rfind('}'), ", \"deep\": " + std::string(200000, '[') + std::string(200000, ']'));
    }
    files["manifest.json"] = manifest.dump(2);
    return files;
}

// The decoded length of an MP3 as the editor's music clip reports it.
inline float musicSeconds(const fs::path& mp3) {
    const auto audio = platform::decodeAudioFile(mp3, eng::AudioSettings::kDefaultSampleRate, 2);
    return static_cast<float>(static_cast<double>(audio.frames()) / eng::AudioSettings::kDefaultSampleRate);
}

// The app offline on a home list of installed templates.
struct EditorTest : contenttest::ContentTest {
    std::vector<TestTemplate> templates;
    fs::path song;  // the 60 s tone every good template plays

    // Writes the templates and the home catalog's cache, then starts the app.
    void startWith(std::vector<TestTemplate> wanted) {
        templates = std::move(wanted);
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        const fs::path root = app.dataRoot;
        fs::create_directories(root / "magic");
        json records = json::array();
        for (const auto& t : templates) {
            records.push_back({{"category", enc("Birthday")},
                               {"image", enc(t.asset + "_thumb.png")},
                               {"name", enc("T " + t.asset)},
                               {"audio", enc(t.asset + "_pkg.zip")},
                               {"android_asset", enc(t.asset)},
                               {"android_crc", enc("1")}});
            const fs::path folder = root / "00HomeData_Video" / (t.asset + "_pkg");
            fs::create_directories(folder);
            tooltest::writeFile(root / "00TestData" / (t.asset + "_thumb.png"), packagetest::solidPng(8, 8, 0, 200, 0));
            if (t.kind == TestTemplate::Kind::NoManifest) continue;
            const std::string mp3 = t.kind == TestTemplate::Kind::UnsafeNames ? "../../outside.mp3" : "song.mp3";
            const json manifest{
                {"MUSIC_CONTENT", {{{"music_json_file", enc("lyrics.txt")}, {"music_mp3_file", enc(mp3)}}}}};
            tooltest::writeFile(folder / "system_log.json", manifest.dump());
            tooltest::writeFile(folder / "lyrics.txt", CryptoHelper::encipherWithPassword(
                                                           lyricsDocument().dump(), keys.lyricsText_json_DecriptPass));
            if (t.kind == TestTemplate::Kind::BrokenMusic)
                tooltest::writeFile(folder / "song.mp3", contenttest::bytesOf(5000));
            else
                fs::copy_file(songFile(), folder / "song.mp3");
            if (t.kind == TestTemplate::Kind::BrokenPackage)
                tooltest::writeFile(root / "magic" / t.asset, contenttest::bytesOf(3000));
            else
                packagetest::writeZip(root / "magic" / t.asset, templatePackage(t));
        }
        tooltest::writeFile(root / "00HomeData/homecontents.json",
                            CryptoHelper::encipherWithPassword(json{{"HOME_CONTENT", records}}.dump(),
                                                               keys.homeContent_json_DecriptPass));
        ContentTest::SetUp();
        eng::UiSystemOptions options;
        options.render = false;
        ui = std::make_unique<eng::UiSystem>(*app.engine, options);
        // The app mixes its sound as the engine's frames run (the test harness leaves it out).
        mixer = std::make_unique<eng::AudioMixer>(*app.engine, eng::AudioMixerOptions{.useDevice = false});
        app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
        app.engine->run(2);
        input = std::make_unique<eng::InputDriver>(app.engine->scene());
    }
    void SetUp() override {}
    void TearDown() override {
        input.reset();
        ui.reset();
        mixer.reset();
        ContentTest::TearDown();
    }

    const fs::path& songFile() {
        if (song.empty()) {
            song = site.path() / "song.mp3";
            mediatest::makeToneMp3(song, 440, 60, 44100, 2);
        }
        return song;
    }

    // The app drawn from now on (startWith starts it undrawn), to read its frames back.
    void startDrawing() {
        ui.reset();
        eng::UiSystemOptions options;
        options.render = true;
        ui = std::make_unique<eng::UiSystem>(*app.engine, options);
    }
    // The last drawn frame, and a frame run and drawn first.
    uitest::Frame lastFrame() {
        uitest::Frame f{ui->renderer()->width(), ui->renderer()->height(), {}};
        ui->renderer()->readPixels(f.px);
        return f;
    }
    uitest::Frame frame() {
        app.engine->runFrame();
        return lastFrame();
    }

    eng::GameObject* find(const std::string& path) { return app.engine->scene().find(path); }
    bool shown(const std::string& path) {
        auto* o = find(path);
        return o && o->activeInHierarchy();
    }
    HomeVideo_Data* item(const std::string& asset) {
        auto* list = find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
        auto* view = list->getComponent<eng::RecyclingListView>();
        for (std::size_t i = 0; i < templates.size(); ++i)
            if (templates[i].asset == asset) {
                auto* row = view->viewForRow(static_cast<int>(i / 2));
                if (!row) return nullptr;
                return row->find(i % 2 == 0 ? "LeftItem" : "RightItem")->getComponent<HomeVideo_Data>();
            }
        return nullptr;
    }
    // Taps the item's "play" face, as the user opens an installed template.
    void tapPlayFace(const std::string& asset) {
        auto* it = item(asset);
        ASSERT_NE(it, nullptr) << asset;
        ASSERT_EQ(it->downloadBtn->sprite, it->playBtn) << asset << " is not installed";
        tap(*it->downloadBtn->gameObject());
    }
    // Opens a template and waits until it plays.
    void open(const std::string& asset) {
        tapPlayFace(asset);
        ASSERT_TRUE(app.runUntil([&] {
            return controller->currentAssetBundleObject && shown("Canvas/VideoEditingScreen");
        })) << asset
            << " never opened";
    }
    // Runs the editor for that many seconds of scene time.
    void play(double seconds) {
        app.engine->run(static_cast<std::uint64_t>(seconds * eng::EngineOptions{}.frameRate + 0.5));
    }

    // Taps the object and runs the frames the tap takes, and one more.
    void tap(const std::string& path) {
        input->tap(path);
        settle();
    }
    void tap(eng::GameObject& object) {
        input->tap(eng::InputDriver::centerOf(object));
        settle();
    }
    // The editor's back button, then "Yes" on the leave-editor question it asks.
    void leaveByBackButton() {
        tap("Canvas/VideoEditingScreen/TopBar/BackButton");
        tap("Canvas/Dialog/Panel/Card/Buttons/Button0");
    }
    void type(const std::string& text) {
        input->type(text);
        settle();
    }
    // A tap on photo button i, answered by the gallery with the file: the crop screen shows it.
    void pick(int i, const fs::path& file) {
        platform::GalleryPicker::install(std::make_unique<platform::ScriptedPicker>(std::vector<fs::path>{file}));
        tap("Canvas/VideoEditingScreen/VideoEditing/PhotoSelection/PhotoButtons/Content/" + std::to_string(i));
        ASSERT_TRUE(app.runUntil([] { return !PhotoPick::busy(); }));
        app.engine->runFrame();
        ASSERT_TRUE(shown("Canvas/CropScreen")) << file;
    }
    // The crop screen's confirm: the crop screen closes.
    void confirmCrop() {
        tap("Canvas/CropScreen/TopBar/ConfirmButton");
        ASSERT_TRUE(app.runUntil([&] { return !shown("Canvas/CropScreen"); }));
        app.engine->runFrame();
    }
    // The user puts a photo into the first slot (its crop frame confirmed as it opens) and opens
    // the beat panel of filters and transitions.
    void pickIntoFirstSlotAndOpenBeats(const fs::path& file) {
        tap(kEditor + "/VideoEditing/BottomBtn/PhotoTab");
        pick(0, file);
        confirmCrop();
        tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    }
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->runFrame();
    }

    std::unique_ptr<eng::UiSystem> ui;
    std::unique_ptr<eng::AudioMixer> mixer;
    std::unique_ptr<eng::InputDriver> input;
};

}  // namespace editortest
