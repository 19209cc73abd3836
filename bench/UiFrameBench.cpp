// Frames of the app's real scene, headless: the home screen with 20 template items in sight
// (thumbnail, name, buttons each) drawn offscreen and read back as the window and the recorder
// do, timed per frame; and the heap allocations of idle frames after warm-up, counted with a
// replaced operator new. Prints the figures; it asserts nothing, but a run whose scene did not
// stay as set up (reloaded, items gone) says so and exits with 1.
//
// The start is offline with a cached home category catalog, as after an earlier run: without
// one the app asks for a connection, and the headless "Retry" reloads the scene over and over.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>
#include <vector>

#include "app/AppComponents.h"
#include "bench/FrameTiming.h"
#include "content/Const.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/StoredSettings.h"
#include "engine/render/PngFile.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/window/UiSystem.h"
#include "platform/HostFolders.h"
#include "platform/ImageCodec.h"
#include "platform/NativeDialog.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using bench::Clock;

std::shared_ptr<eng::Texture2D> thumbnail(int seed) {
    const int w = 256, h = 256;
    std::vector<std::uint8_t> px(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = static_cast<std::uint8_t>((x + seed * 13) & 255);
            p[1] = static_cast<std::uint8_t>((y + seed * 29) & 255);
            p[2] = static_cast<std::uint8_t>(160);
            p[3] = 255;
        }
    return std::make_shared<eng::Texture2D>(w, h, std::move(px), "thumb");
}

void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The home category catalog and its icon, cached as an earlier online run leaves them.
void seedHomeCategory(const fs::path& dataRoot) {
    const std::string catalog = R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})";
    writeFile(dataRoot / "00TestData/homecategory.json", std::vector<std::uint8_t>(catalog.begin(), catalog.end()));
    writeFile(dataRoot / "00TestData/birthday.png",
              platform::encodePng(platform::Image{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)}));
}

constexpr int ItemCount = 20;

// Twenty copies of the list's template item in a 4 × 5 grid over the home list area.
void placeTwentyItems(eng::Scene& scene) {
    eng::GameObject* area = scene.find("Canvas/MainScreen/CatScrollParent");
    eng::GameObject* item = scene.find("Canvas/MainScreen/CatScrollParent/CategoryScroll/RowTemplate/LeftItem");
    scene.find("Canvas/MainScreen/CategoryBar/CategoryButtons/CatButton")->setActive(true);
    for (int i = 0; i < ItemCount; ++i) {
        eng::GameObject* copy = scene.instantiate(*item, area);
        copy->name = "BenchItem";
        copy->setActive(true);
        auto* rt = copy->getComponent<eng::RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 1};
        rt->pivot = {0, 1};
        rt->sizeDelta = {166, 180};
        rt->anchoredPosition = {8 + static_cast<float>(i % 4) * 174, -8 - static_cast<float>(i / 4) * 188};
        copy->find("Name")->getComponent<eng::Text>()->text = "Birthday " + std::to_string(i + 1);
        copy->find("Name")->getComponent<eng::Text>()->fontSize = 20;
        copy->find("Thumbnail/Picture")->getComponent<eng::RawImage>()->texture = thumbnail(i);
    }
}

// Whether the scene still shows the items (a reload would have dropped them).
bool itemsInSight(eng::Scene& scene) {
    eng::GameObject* area = scene.find("Canvas/MainScreen/CatScrollParent");
    if (!area) return false;
    int shown = 0;
    for (auto& child : area->children())
        if (child->name == "BenchItem" && child->activeInHierarchy()) ++shown;
    return shown == ItemCount && platform::NativeDialog::history().empty();
}

}  // namespace

// With a file name as argument, the last frame is also written there as a PNG to look at.
int main(int argc, char** argv) {
    const fs::path scratch = fs::temp_directory_path() / ("glimmora-uibench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    ConstSettings s;
    s.probeUrl = "http://127.0.0.1:9/";
    s.serverUrl = s.fontServerUrl = "http://127.0.0.1:9/";
    Const::configure(s);
    seedHomeCategory(scratch / "data");
    registerAppComponents();

    int status = 0;
    {
        eng::EngineOptions o;
        o.paced = false;
        o.resourcesDir = GLIMMORA_SOURCE_RESOURCES;
        eng::Engine engine(o);
        // In the engine's context, which starts fresh.
        platform::HostFolders::setPersistentDataPath(scratch / "persistent");
        platform::HostFolders::setPrivateDirOverride(scratch / "data");
        platform::HostFolders::setPicturesDir(scratch / "pictures");
        eng::StoredSettings::open(scratch / "persistent" / "stored_settings.json");
        eng::UiSystem ui(engine);
        engine.loadSceneNow("Main");
        engine.scene().find("Canvas/SplashScreen")->setActive(false);
        placeTwentyItems(engine.scene());
        std::printf("renderer: %s, %d x %d\n", ui.renderer()->description().c_str(), eng::Screen::width(),
                    eng::Screen::height());

        std::vector<std::uint8_t> frame;
        auto runFrame = [&] {
            engine.runFrame();
            ui.renderer()->readPixels(frame);  // waits for the frame to be drawn
        };
        for (int i = 0; i < 30; ++i) runFrame();  // warm-up: uploads, glyphs, shader compiles

        const std::vector<double> ms = bench::timeEach(200, runFrame);
        const auto& st = ui.renderer()->stats();
        std::printf(
            "home screen, 20 template items: median %.2f ms, 90th percentile %.2f ms per frame "
            "(%d draw calls, %d quads; target: median <= 8 ms)\n",
            bench::median(ms), bench::percentile(ms, 0.9), st.drawCalls, st.quads);

        std::vector<double> drawn, readBack;
        for (int i = 0; i < 200; ++i) {
            const auto t0 = Clock::now();
            engine.runFrame();
            ui.renderer()->finish();
            const auto t1 = Clock::now();
            ui.renderer()->readPixels(frame);
            drawn.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            readBack.push_back(bench::msSince(t1));
        }
        std::printf("the same frames drawn to completion: median %.2f ms; the read-back after them: median %.2f ms\n",
                    bench::median(drawn), bench::median(readBack));

        const long before = allocations.load();
        const int idleFrames = 300;
        for (int i = 0; i < idleFrames; ++i) runFrame();
        const long allocated = allocations.load() - before;
        std::printf("idle frames after warm-up: %ld allocations in %d frames (%.2f per frame; target: 0)\n", allocated,
                    idleFrames, static_cast<double>(allocated) / idleFrames);
        if (argc > 1) eng::PngFile::write(argv[1], ui.renderer()->width(), ui.renderer()->height(), frame);
        if (!itemsInSight(engine.scene())) {
            std::printf(
                "the scene did not stay as set up (reloaded or items hidden): these figures are not the home "
                "screen's\n");
            status = 1;
        }
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
