// The editor on the app's real scene, headless at 720 × 1280: an installed template opened by a
// tap on its "play" face (the time from the tap to the first frame that plays its music), then
// frames of the running template with a photo in every slot, lyrics, particles and the beat
// colour overlay, each drawn and read back as the recorder reads it: median and 90th percentile
// beside the 16 ms goal, and the frames drawn to completion without the read-back.
//
// The template is made here: a full-frame gradient picture, a photo frame, a title whose animator
// moves and scales it over a 30 s clip (stretched over the 60 s song), two lyric lines, a name
// label and 300 live particles. Prints the figures; it asserts nothing, but exits with 1 when the
// template did not open and play.

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppComponents.h"
#include "bench/FrameTiming.h"
#include "app/FetchServerData.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/HomeVideo_Data.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/StoredSettings.h"
#include "engine/render/PngFile.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/HostFolders.h"
#include "platform/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using bench::Clock;

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

platform::Image picture(int w, int h, int seed) {
    platform::Image img{w, h, {}};
    img.rgba.reserve(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.rgba.insert(img.rgba.end(), {static_cast<std::uint8_t>((x * 255 / w + seed * 40) & 255),
                                             static_cast<std::uint8_t>(y * 255 / h),
                                             static_cast<std::uint8_t>((x ^ y ^ seed) & 255), 255});
    return img;
}

std::string png(int w, int h, int seed) {
    const auto bytes = platform::encodePng(picture(w, h, seed));
    return std::string(bytes.begin(), bytes.end());
}

bool writeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    for (auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) return false;
    }
    return zip_close(z) == 0;
}

json box(json anchorMin, json anchorMax, json position, json size) {
    return json{{"type", "RectTransform"},
                {"anchorMin", std::move(anchorMin)},
                {"anchorMax", std::move(anchorMax)},
                {"anchoredPosition", std::move(position)},
                {"sizeDelta", std::move(size)}};
}

// The template's package: object, textures and its two controllers.
std::vector<std::pair<std::string, std::string>> templatePackage(const std::string& name) {
    json root{{"name", name}};
    root["components"] = json::array(
        {json{{"type", "RectTransform"}}, json{{"type", "Animator"}, {"controller", "package:main"}},
         json{{"type", "OverlayColorSet"},
              {"beatColors", json::array({json::array({1, 0.4, 0.7, 1}), json::array({0.4, 0.8, 1, 1})})},
              {"restColor", json::array({0.1, 0.05, 0.2, 1})}},
         json{{"type", "AddingText"}, {"text", json{{"ref", "./Name"}}}},
         json{{"type", "LyricalSync"},
              {"anim", json{{"ref", "./Lyrics"}}},
              {"lyricsTxt", json::array({json{{"texts", json::array({json{{"ref", "./Lyrics/Line0"}}})}},
                                         json{{"texts", json::array({json{{"ref", "./Lyrics/Line1"}}})}}})}}});
    auto text = [](const char* n, json rect, const char* value, int size) {
        return json{
            {"name", n},
            {"components",
             json::array(
                 {std::move(rect),
                  json{{"type", "Text"}, {"text", value}, {"fontSize", size}, {"alignment", "MiddleCenter"}}})}};
    };
    json lines = json::array();
    for (const char* line : {"Line0", "Line1"})
        lines.push_back(text(line, box({0, 0.5}, {1, 0.5}, {0, -420}, {0, 90}), "", 54));
    root["children"] = json::array(
        {json{{"name", "Frame"},
              {"components",
               json::array({box({0.5, 0.5}, {0.5, 0.5}, {0, 40}, {640, 880}),
                            json{{"type", "Image"}, {"sprite", "package:frame"}, {"imageType", "Sliced"}}})}},
         text("Title", box({0.5, 1}, {0.5, 1}, {0, -110}, {640, 120}), "Happy Birthday", 72),
         text("Name", box({0.5, 0}, {0.5, 0}, {0, 120}, {600, 100}), "Name", 60),
         json{{"name", "Sparkles"},
              {"components",
               json::array({box({0.5, 0.5}, {0.5, 0.5}, {0, 0}, {0, 0}),
                            json{{"type", "ParticleSystem"},
                                 {"main", json{{"startLifetime", json::array({3, 4})},
                                               {"startSpeed", json::array({20, 60})},
                                               {"startSize", json::array({12, 32})},
                                               {"maxParticles", 300},
                                               {"randomSeed", 1}}},
                                 {"emission", json{{"rateOverTime", 100}}},
                                 {"shape", json{{"shape", "Box"}, {"boxSize", json::array({720, 1280})}}}}})}},
         json{{"name", "Lyrics"},
              {"components", json::array({json{{"type", "RectTransform"}},
                                          json{{"type", "Animator"}, {"controller", "package:lyrics"}}})},
              {"children", lines}}});
    json title{{"path", "Title"},
               {"component", "Transform"},
               {"field", "localScale"},
               {"keys", json::array({json{{"time", 0}, {"value", json::array({0.8, 0.8, 1})}, {"mode", "Smooth"}},
                                     json{{"time", 15}, {"value", json::array({1.2, 1.2, 1})}, {"mode", "Smooth"}},
                                     json{{"time", 30}, {"value", json::array({0.8, 0.8, 1})}}})}};
    json mainController{
        {"controller",
         {{"clips", json::array({json{{"name", "Main"}, {"length", 30}, {"curves", json::array({title})}}})},
          {"layers", json::array({json{{"name", "Base"},
                                       {"states", json::array({json{{"name", "Main"}, {"clip", "Main"}}})}}})}}}};
    json states = json::array(), any = json::array(), parameters = json::array(), clips = json::array();
    auto shown = [](const char* line, bool on) {
        return json{{"path", line},
                    {"component", "Text"},
                    {"field", "color.a"},
                    {"keys", json::array({json{{"time", 0}, {"value", on ? 1 : 0}}})}};
    };
    for (const char* n : {"Lyric1", "Lyric2", "FinalOut"}) {
        const std::string state = n;
        states.push_back(json{{"name", n}, {"clip", n}});
        any.push_back(json{{"to", n}, {"conditions", json::array({json{{"parameter", n}}})}});
        parameters.push_back(json{{"name", n}});
        clips.push_back(
            json{{"name", n},
                 {"length", 1},
                 {"curves", json::array({shown("Line0", state == "Lyric1"), shown("Line1", state == "Lyric2")})}});
    }
    json lyricController{
        {"controller",
         {{"parameters", parameters},
          {"clips", clips},
          {"layers", json::array({json{
                         {"name", "Base"}, {"defaultState", "FinalOut"}, {"states", states}, {"anyState", any}}})}}}};
    json manifest{{"format", 1}, {"name", name}};
    manifest["objects"][name] = "objects/template.json";
    manifest["resources"]["textures"]["frame"] = json{{"file", "textures/frame.png"}, {"border", {24, 24, 24, 24}}};
    manifest["resources"]["animations"]["main"] = "animations/main.json";
    manifest["resources"]["animations"]["lyrics"] = "animations/lyrics.json";
    return {{"manifest.json", manifest.dump()},
            {"objects/template.json", json{{"objects", json::array({root})}}.dump()},
            {"textures/frame.png", png(64, 64, 3)},
            {"animations/main.json", mainController.dump()},
            {"animations/lyrics.json", lyricController.dump()}};
}

// One installed template in the data root, listed by the cached home catalogs.
bool install(const fs::path& data) {
    const ConstSettings keys;
    auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
    writeFile(data / "00TestData/homecategory.json", R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "b.png"}]})");
    writeFile(data / "00TestData/b.png", png(8, 8, 0));
    writeFile(data / "00TestData/bench_thumb.png", png(256, 256, 1));
    const json record{{"category", enc("Birthday")},   {"image", enc("bench_thumb.png")}, {"name", enc("Bench")},
                      {"audio", enc("bench_pkg.zip")}, {"android_asset", enc("bench")},   {"android_crc", enc("1")}};
    writeFile(data / "00HomeData/homecontents.json",
              CryptoHelper::encipherWithPassword(json{{"HOME_CONTENT", json::array({record})}}.dump(),
                                                 keys.homeContent_json_DecriptPass));
    const fs::path folder = data / "00HomeData_Video/bench_pkg";
    fs::create_directories(folder);
    writeFile(folder / "system_log.json",
              json{{"MUSIC_CONTENT", {{{"music_json_file", enc("lyrics.txt")}, {"music_mp3_file", enc("song.mp3")}}}}}
                  .dump());
    const json lyrics{{"_LyricalContent",
                       {{{"English",
                          {{{"Lyrics", "Happy birthday to you"}, {"LyricsTime", "3"}},
                           {{"Lyrics", "Happy birthday dear friend"}, {"LyricsTime", "60"}}}}}}}};
    writeFile(folder / "lyrics.txt",
              CryptoHelper::encipherWithPassword(lyrics.dump(), keys.lyricsText_json_DecriptPass));
    const std::string ffmpeg =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'sine=frequency=220:duration=60' "
        "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k '" +
        (folder / "song.mp3").string() + "'";
    if (std::system(ffmpeg.c_str()) != 0) return false;
    fs::create_directories(data / "magic");
    return writeZip(data / "magic/bench", templatePackage("bench"));
}

}  // namespace

// With a file name as argument, the last frame is also written there as a PNG to look at.
int main(int argc, char** argv) {
    const fs::path scratch = fs::temp_directory_path() / ("glimmora-editorbench-" + std::to_string(::getpid()));
    const fs::path data = scratch / "data";
    if (!install(data)) {
        std::printf("the template could not be made (is ffmpeg installed?)\n");
        return 1;
    }
    ConstSettings s;
    s.probeUrl = s.serverUrl = s.fontServerUrl = "http://127.0.0.1:9/";
    Const::configure(s);
    registerAppComponents();
    int status = 0;
    {
        eng::EngineOptions o;
        o.paced = false;
        o.resourcesDir = GLIMMORA_SOURCE_RESOURCES;
        eng::Engine engine(o);
        platform::HostFolders::setPersistentDataPath(scratch / "persistent");
        platform::HostFolders::setPrivateDirOverride(data);
        platform::HostFolders::setPicturesDir(scratch / "pictures");
        eng::StoredSettings::open(scratch / "persistent" / "stored_settings.json");
        eng::UiSystem ui(engine);
        engine.loadSceneNow("Main");
        engine.scene().find("Canvas/SplashScreen")->setActive(false);
        std::printf("renderer: %s, %d x %d\n", ui.renderer()->description().c_str(), eng::Screen::width(),
                    eng::Screen::height());
        std::vector<std::uint8_t> frame;
        auto runFrame = [&] {
            engine.runFrame();
            ui.renderer()->readPixels(frame);
        };
        HomeVideo_Data* item = nullptr;
        for (int i = 0; i < 3000 && !item; ++i) {
            runFrame();
            auto* list = engine.scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
            auto* view = list ? list->getComponent<eng::RecyclingListView>() : nullptr;
            auto* row = view ? view->viewForRow(0) : nullptr;
            item = row ? row->find("LeftItem")->getComponent<HomeVideo_Data>() : nullptr;
        }
        auto* editor = FetchServerData::_instance.get();
        if (!item || !editor) {
            std::printf("the home list never showed the template\n");
            return 1;
        }
        for (int i = 0; i < 10; ++i) runFrame();

        eng::InputDriver input(engine.scene());
        const auto tapped = Clock::now();
        input.tap(eng::InputDriver::centerOf(*item->downloadBtn->gameObject()));
        int frames = 0;
        for (; frames < 3000 && !(editor->video_audioSource->isPlaying() && editor->videoEditingScreen->activeSelf());
             ++frames)
            runFrame();
        const double openMs = bench::msSince(tapped);
        if (!editor->video_audioSource->isPlaying()) {
            std::printf("the template did not open and play\n");
            return 1;
        }
        std::printf("opening the template: %.0f ms from the tap to the first played frame (%d frames drawn)\n", openMs,
                    frames);

        // A photo in every slot, as after picking.
        for (std::size_t i = 0; i < editor->selectImgsList.size(); ++i) {
            auto image = picture(600, 800, static_cast<int>(i) + 5);
            auto texture = std::make_shared<eng::Texture2D>(image.width, image.height, std::move(image.rgba), "photo");
            for (auto& raw : editor->selectImgsList[i].selectedImgs) raw->texture = texture;
        }
        for (int i = 0; i < 30; ++i) runFrame();  // uploads, glyphs, particles filling up

        struct Timing {
            double median, p90, drawn;
            int drawCalls, quads;
        };
        auto measure = [&] {
            std::vector<double> ms, drawn;
            for (int i = 0; i < 200; ++i) {
                auto t0 = Clock::now();
                runFrame();
                ms.push_back(bench::msSince(t0));
                t0 = Clock::now();
                engine.runFrame();
                ui.renderer()->finish();
                drawn.push_back(bench::msSince(t0));
            }
            const auto& st = ui.renderer()->stats();
            return Timing{bench::median(ms), bench::percentile(ms, 0.9), bench::median(drawn), st.drawCalls, st.quads};
        };
        const Timing running = measure();
        const std::vector<std::uint8_t> shown = frame;
        // Beside it, in the same run: the editor with its photos but the template hidden.
        editor->currentAssetBundleObject->setActive(false);
        const Timing photos = measure();
        editor->currentAssetBundleObject->setActive(true);
        frame = shown;
        std::printf(
            "editor frame, template running with photos, lyrics, particles and the beat overlay: median %.2f ms, "
            "90th percentile %.2f ms with the read-back (%d draw calls, %d quads; goal: median <= 16 ms, %.2f x the "
            "goal); drawn to completion: median %.2f ms\n",
            running.median, running.p90, running.drawCalls, running.quads, running.median / 16.0, running.drawn);
        std::printf(
            "the editor with its photos and the template hidden: median %.2f ms with the read-back; the "
            "running template costs %.2f x that frame\n",
            photos.median, running.median / photos.median);
        if (argc > 1) eng::PngFile::write(argv[1], ui.renderer()->width(), ui.renderer()->height(), frame);
        if (!editor->video_audioSource->isPlaying()) status = 1;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
