// The editor on the app's real scene, headless at 720 × 1280, on a sample template as the content
// team packs it: the sample site packer makes a site of one template from samples/templates, the
// content server serves it on 127.0.0.1 and the app installs it from its home list by a tap.
// Then a tap on its "play" face opens it (the time from the tap to the first frame that plays its
// music), and frames of the running template with photos in its slots, lyrics, beat reactors,
// particles and the beat colour overlay are drawn and read back as the recorder reads them: median
// and 90th percentile beside the 16 ms goal, and drawn to completion; beside them, in the same
// run, the editor with the template hidden. Prints the figures; it asserts nothing, but exits
// with 1 when the template did not install, open and play.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppComponents.h"
#include "bench/FrameTiming.h"
#include "app/FetchServerData.h"
#include "catalog/HomeVideo_Data.h"
#include "content/Const.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/StoredSettings.h"
#include "engine/render/PngFile.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/HostFolders.h"
#include "platform/ImageCodec.h"
#include "tools/ContentServer.h"
#include "tools/SampleSitePacker.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using bench::Clock;

constexpr const char* kSample = "golden_wishes";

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

// A site of one sample template with a 60 s song (the birthday tune, twice over).
void packSite(const fs::path& scratch, const fs::path& site) {
    const json source{
        {"template_sources",
         fs::weakly_canonical(fs::path(GLIMMORA_SOURCE_RESOURCES) / "../samples/templates").string()},
        {"preview", {{"seconds", 2}, {"size", {180, 320}}}},
        {"categories", json::array({{{"name", "Birthday"}, {"icon", "birthday.png"}, {"color", {236, 72, 153}}}})},
        {"tunes", json::array({{{"name", "happy_birthday"}, {"melody", "birthday"}, {"bpm", 100}, {"repeats", 2}}})},
        {"templates", json::array({{{"name", "Golden Wishes"},
                                    {"category", "Birthday"},
                                    {"asset", kSample},
                                    {"source", kSample},
                                    {"tune", "happy_birthday"},
                                    {"thumb", "png"},
                                    {"color", {250, 204, 21}}}})}};
    fs::create_directories(scratch);
    std::ofstream(scratch / "site.json") << source.dump();
    tools::SampleSitePacker::pack(scratch / "site.json", site);
    std::ofstream(site / "index.html") << "up";
}

}  // namespace

// With a file name as argument, the last frame is also written there as a PNG to look at.
int main(int argc, char** argv) {
    const fs::path scratch = fs::temp_directory_path() / ("glimmora-editorbench-" + std::to_string(::getpid()));
    const fs::path data = scratch / "data";
    try {
        packSite(scratch, scratch / "site");
    } catch (const std::exception& e) {
        std::printf("the sample site could not be packed: %s\n", e.what());
        return 1;
    }
    tools::ContentServer server({scratch / "site", "127.0.0.1", 0});
    server.start();
    ConstSettings s;
    s.probeUrl = s.serverUrl = s.fontServerUrl = server.baseUrl();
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
        std::printf("renderer: %s, %d x %d; load average %s", ui.renderer()->description().c_str(),
                    eng::Screen::width(), eng::Screen::height(), [] {
                        static char text[64] = "?\n";
                        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                            if (!std::fgets(text, sizeof text, f)) text[0] = '\0';
                            std::fclose(f);
                        }
                        return text;
                    }());
        std::vector<std::uint8_t> frame;
        auto runFrame = [&] {
            engine.runFrame();
            ui.renderer()->readPixels(frame);
        };
        auto item = [&]() -> HomeVideo_Data* {
            auto* list = engine.scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
            auto* view = list ? list->getComponent<eng::RecyclingListView>() : nullptr;
            auto* row = view ? view->viewForRow(0) : nullptr;
            return row ? row->find("LeftItem")->getComponent<HomeVideo_Data>() : nullptr;
        };
        auto until = [&](auto condition) {
            const auto patience = Clock::now() + std::chrono::seconds(60);
            while (!condition() && Clock::now() < patience) {
                runFrame();
                usleep(1000);
            }
            return condition();
        };
        auto* editor = FetchServerData::_instance.get();
        if (!editor || !until([&] { return item() != nullptr; })) {
            std::printf("the home list never showed the template\n");
            return 1;
        }
        engine.scene().find("Canvas/SplashScreen")->setActive(false);
        for (int i = 0; i < 10; ++i) runFrame();
        eng::InputDriver input(engine.scene());
        input.tap(eng::InputDriver::centerOf(*item()->downloadBtn->gameObject()));
        if (!until([&] {
                return item() && item()->downloadBtn->sprite == item()->playBtn && fs::exists(data / "magic" / kSample);
            })) {
            std::printf("the template did not install\n");
            return 1;
        }
        for (int i = 0; i < 10; ++i) runFrame();

        const auto tapped = Clock::now();
        input.tap(eng::InputDriver::centerOf(*item()->downloadBtn->gameObject()));
        int frames = 0;
        for (; frames < 3000 && !(editor->video_audioSource->isPlaying() && editor->videoEditingScreen->activeSelf());
             ++frames)
            runFrame();
        const double openMs = bench::msSince(tapped);
        if (!editor->video_audioSource->isPlaying()) {
            std::printf("the template did not open and play\n");
            return 1;
        }
        std::printf(
            "opening the template: %.0f ms from the tap to the first played frame (%d frames drawn; the "
            "song is %.0f s)\n",
            openMs, frames, editor->videoAudioClip ? editor->videoAudioClip->length() : 0.0f);

        // Three photos over the slots, 0, 1, 2, 0, 1, 2, as after picking.
        std::vector<std::shared_ptr<eng::Texture2D>> photos;
        for (int i = 0; i < 3; ++i) {
            auto image = picture(600, 800, i + 5);
            photos.push_back(
                std::make_shared<eng::Texture2D>(image.width, image.height, std::move(image.rgba), "photo"));
        }
        for (std::size_t i = 0; i < editor->selectImgsList.size(); ++i)
            for (auto& raw : editor->selectImgsList[i].selectedImgs) raw->texture = photos[i % 3];
        for (int i = 0; i < 60; ++i) runFrame();  // uploads, glyphs, particles filling up, the first lyric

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
        const Timing photosOnly = measure();
        editor->currentAssetBundleObject->setActive(true);
        // And the yardstick of this machine's load: a frame with nothing drawn but the clear and
        // the read-back.
        eng::GameObject* canvas = engine.scene().find("Canvas");
        canvas->setActive(false);
        const Timing empty = measure();
        canvas->setActive(true);
        frame = shown;
        std::printf(
            "editor frame, sample template %s running with photos, lyrics, reactors, particles and the beat overlay: "
            "median %.2f ms, 90th percentile %.2f ms with the read-back (%d draw calls, %d quads; goal: median <= 16 "
            "ms, %.2f x the goal); drawn to completion: median %.2f ms\n",
            kSample, running.median, running.p90, running.drawCalls, running.quads, running.median / 16.0,
            running.drawn);
        std::printf(
            "the editor with its photos and the template hidden: median %.2f ms with the read-back; the "
            "running template costs %.2f x that frame\n",
            photosOnly.median, running.median / photosOnly.median);
        std::printf(
            "an empty frame (clear and read-back only): median %.2f ms; the running template's frame is %.2f x "
            "that\n",
            empty.median, running.median / empty.median);
        if (argc > 1) eng::PngFile::write(argv[1], ui.renderer()->width(), ui.renderer()->height(), frame);
        if (!editor->video_audioSource->isPlaying()) status = 1;
    }
    server.stop();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
