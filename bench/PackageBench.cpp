// Loading an asset package to its first rendered frame, beside the floor: the same pictures
// loaded as loose files with the texture loader and drawn by the same scene. A package of four
// 1024 × 1024 textures (two PNG, two JPEG) and one object that shows them, 720 × 1280, headless.
// Prints the median of 7 runs of each and the ratio.

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/TextureLoader.h"
#include "engine/media/EngineComponents.h"
#include "engine/packages/AssetPackage.h"
#include "engine/ui/RawImage.h"
#include "engine/window/UiSystem.h"
#include "platform/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Fills a 1024 × 1024 RGBA image (4,194,304 bytes) from the pixel's position and `seed`, then
// encodes it. The casts to a byte keep only the low 8 bits, so the ramps repeat across the
// picture: with seed 3, x = 100 gives 300, stored as 44. The same seed gives the same pixels on
// each run, and different seeds keep the four textures from being copies of one another.
std::string picture(int seed, bool jpeg) {
    platform::Image img{1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 4)};
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            auto* p = &img.rgba[static_cast<std::size_t>((y * 1024 + x) * 4)];
            p[0] = static_cast<std::uint8_t>(x * seed);
            p[1] = static_cast<std::uint8_t>(y + seed * 40);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
            p[3] = 255;
        }
    auto bytes = jpeg ? platform::encodeJpeg(img, 85) : platform::encodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

void writeBytes(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

// Builds the scene text both measurements share, so that they lay out the same objects. The
// pictures sit in two columns of 360 × 640 tiles counted from the parent's lower left corner: i =
// 3 lands at (360, 640), and four tiles cover 720 × 1280. An empty name leaves the `texture` field
// out, for a caller that sets the texture on the component afterwards.
json viewOf(const std::vector<std::string>& textures) {
    json children = json::array();
    for (std::size_t i = 0; i < textures.size(); ++i) {
        json rect{{"type", "RectTransform"}};
        rect["anchorMin"] = json::array({0, 0});
        rect["anchorMax"] = json::array({0, 0});
        rect["pivot"] = json::array({0, 0});
        rect["anchoredPosition"] = json::array({(i % 2) * 360, (i / 2) * 640});
        rect["sizeDelta"] = json::array({360, 640});
        json image{{"type", "RawImage"}};
        if (!textures[i].empty()) image["texture"] = textures[i];
        children.push_back(json{{"name", "T" + std::to_string(i)}, {"components", json::array({rect, image})}});
    }
    json stretch{{"type", "RectTransform"}};
    stretch["anchorMin"] = json::array({0, 0});
    stretch["anchorMax"] = json::array({1, 1});
    json root{{"name", "View"}, {"components", json::array({stretch})}, {"children", children}};
    json doc;
    doc["objects"] = json::array({root});
    return doc;
}

// One engine with its UI and an empty canvas. `engine` has to stay declared before `ui`: members
// are built in that order, and `ui` is constructed from the engine.
struct Headless {
    eng::Engine engine;
    eng::UiSystem ui;
    std::vector<std::uint8_t> frame;
    // Static because it runs in the initialiser of `engine`, before any member exists. It also
    // registers the component types there, ahead of the scene text in the constructor body that
    // names them.
    static eng::EngineOptions options() {
        eng::registerEngineComponents();
        eng::EngineOptions o;
        o.paced = false;
        return o;
    }
    Headless() : engine(options()), ui(engine) {
        eng::SceneFile::loadText(engine.scene(),
                                 R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"},
                                    {"type": "Canvas"}]}]})",
                                 "bench scene");
    }
    eng::GameObject* canvas() { return engine.scene().find("Canvas"); }
    // The read-back is part of the measured time, so a run ends with the finished picture in
    // memory, not when the frame has merely been issued.
    void firstFrame() {
        engine.runFrame();
        ui.renderer()->readPixels(frame);
    }
    // Runs frames until `done` holds, so the engine keeps turning while the loading goes on. The
    // test comes first: work that is already finished costs no extra frame. The 100 µs sleep
    // leaves the processor to the loading threads, at the price of noticing the end up to one
    // frame and one sleep late, in both measurements alike.
    template <class Done>
    void waitFor(Done done) {
        while (!done()) {
            engine.runFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

// Takes a copy, so the caller's samples keep their order. Of the 7 runs it returns index 3 of the
// sorted values; it needs at least one sample.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("glimmora-package-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::map<std::string, std::string> files;
    json manifest{{"format", 1}, {"name", "Bench"}};
    manifest["objects"]["View"] = "view.json";
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        // Odd pictures are JPEG: t0.png, t1.jpg, t2.png, t3.jpg. The loose measurement builds
        // these names again from `i % 2`, so the two places must change together.
        const bool jpeg = i % 2 == 1;
        const std::string file = "t" + std::to_string(i) + (jpeg ? ".jpg" : ".png");
        files[file] = picture(i + 1, jpeg);
        writeBytes(dir / file, files[file]);
        manifest["resources"]["textures"]["t" + std::to_string(i)] = file;
        // The part after `package:` has to match the key under `resources.textures` in the
        // manifest, which has no file extension.
        names.push_back("package:t" + std::to_string(i));
    }
    files["view.json"] = viewOf(names).dump();
    files["manifest.json"] = manifest.dump();
    const fs::path package = dir / "Bench.velto3d";
    int error = 0;
    zip_t* z = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The last argument 0 leaves the bytes owned by `files`, and libzip reads them only when the
    // archive is closed. The map must therefore stay alive and unchanged until `zip_close`
    // returns.
    for (auto& [name, bytes] : files)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_UTF_8);
    if (!z || zip_close(z) != 0) return std::fprintf(stderr, "cannot write the package\n"), 1;

    std::vector<double> packageMs, looseMs;
    for (int run = 0; run < 7; ++run) {
        {
            // A fresh engine for each run, so no run starts with what an earlier one loaded. The
            // clock starts after its construction, which keeps engine start-up out of the figure;
            // the enclosing block ends this engine before the loose run makes its own.
            Headless h;
            const auto t0 = Clock::now();
            auto request = eng::AssetPackage::loadFromFile(package);
            h.waitFor([&] { return request->isDone(); });
            auto p = request->package();
            if (!p) return std::fprintf(stderr, "%s\n", request->error().c_str()), 1;
            // The object is created while the package is still loaded; the unload comes after it
            // and before the first frame, so its cost counts towards the package's time.
            auto taken = p->loadObject("View", h.canvas());
            p->unload(true);
            h.firstFrame();
            packageMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        {
            Headless h;
            const auto t0 = Clock::now();
            std::vector<std::shared_ptr<eng::BackgroundTask<std::shared_ptr<eng::Texture2D>>>> tasks;
            // All four loads are started before the wait, so they can overlap instead of queueing
            // one behind the other.
            for (int i = 0; i < 4; ++i)
                tasks.push_back(
                    eng::TextureLoader::loadAsync(dir / ("t" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"))));
            h.waitFor([&] { return std::all_of(tasks.begin(), tasks.end(), [](auto& t) { return t->isDone(); }); });
            // Empty names give the same layout as the package's view, but without texture fields;
            // the loaded pictures are put in below.
            auto roots =
                eng::SceneFile::loadText(h.engine.scene(), viewOf({"", "", "", ""}).dump(), "loose", h.canvas());
            // `viewOf` adds the children in index order, so child i of the "View" root is the tile
            // for picture i, and the tiles match those of the package run.
            for (int i = 0; i < 4; ++i)
                roots[0]->children()[static_cast<std::size_t>(i)]->getComponent<eng::RawImage>()->texture =
                    tasks[static_cast<std::size_t>(i)]->get();
            h.firstFrame();
            looseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    // The size has to be read before the folder holding the package is removed.
    const double mib = static_cast<double>(fs::file_size(package)) / (1 << 20);
    fs::remove_all(dir);
    const double a = median(packageMs), b = median(looseMs);
    std::printf("package (4 x 1024^2, %.1f MiB file) to first frame: %.1f ms\n", mib, a);
    std::printf("loose files, texture loader, same scene:        %.1f ms\n", b);
    // Above 1 the package is the slower one: 60 ms against 50 ms prints 1.20.
    std::printf("ratio package / loose: %.2f\n", a / b);
    return 0;
}
