/*
 * Keeps a package as a map from entry name to bytes, so a test can change or drop an entry before
 * writeZip turns the map into an archive. The card's manifest, objects, textures and font are tied
 * together by matching names and paths. PackageScene starts a load and runs engine frames until
 * the request is done, since part of the work happens on a worker outside the frame loop.
 */
#pragma once
// Asset packages made in the test: a small valid package as a list of files, written into a zip
// with libzip, and a headless engine with the UI (and rendering) to load them into.

#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/packages/AssetPackage.h"
#include "platform/ImageCodec.h"
#include "ui/UiTestSupport.h"

namespace packagetest {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Files = std::map<std::string, std::string>;

inline std::string solidPng(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    platform::Image img{w, h, {}};
    for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
    auto bytes = platform::encodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

// 2 × 2: red, green on the top row; blue, white below.
inline std::string checkerPng() {
    platform::Image img{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
    auto bytes = platform::encodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

// A path that cannot be opened gives an empty string, not an exception.
inline std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A zip of the files (names written as given), deflated.
inline void writeZip(const fs::path& file, const Files& files) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("cannot create " + file.string());
    for (auto& [name, bytes] : files) {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it and
        // reads it in zip_close, so the strings in files must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip add");
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot write " + file.string());
}

// A card: a red sliced image (200 × 200 at 100, 100), a 2 × 2 checker raw image (100 × 100 at
// 400, 100) and a title in the package's font.
inline json cardObject() {
    // Anchors and pivot are all at 0, 0, so x, y places the rect's own corner and w, h is its full
    // size: Frame runs from 100 to 300 on both axes.
    auto box = [](int x, int y, int w, int h) {
        json t{{"type", "RectTransform"}};
        t["anchorMin"] = json::array({0, 0});
        t["anchorMax"] = json::array({0, 0});
        t["pivot"] = json::array({0, 0});
        t["anchoredPosition"] = json::array({x, y});
        t["sizeDelta"] = json::array({w, h});
        return t;
    };
    auto child = [](const std::string& name, json rect, json graphic) {
        json o{{"name", name}};
        o["components"] = json::array({std::move(rect), std::move(graphic)});
        return o;
    };
    json card{{"name", "Card"}};
    json stretch{{"type", "RectTransform"}};
    stretch["anchorMin"] = json::array({0, 0});
    stretch["anchorMax"] = json::array({1, 1});
    // json::array makes this a list of one; plain braces round a single json value can copy it
    // instead of wrapping it.
    card["components"] = json::array({stretch});
    // The names after "package:" must match the keys under resources in cardManifest.
    card["children"] = json::array(
        {child("Frame", box(100, 100, 200, 200),
               json{{"type", "Image"}, {"sprite", "package:red"}, {"imageType", "Sliced"}}),
         child("Photo", box(400, 100, 100, 100), json{{"type", "RawImage"}, {"texture", "package:checker"}}),
         child("Title", box(100, 600, 500, 100),
               json{{"type", "Text"}, {"text", "Hi"}, {"fontSize", 80}, {"font", "package:title"}})});
    json doc;
    doc["objects"] = json::array({card});
    return doc;
}

// Paths here must equal the keys in cardFiles. The two textures show both forms of an entry: an
// object with a file and a border, or just the path. The border of 2 on the 8 × 8 red image leaves
// a 4 × 4 centre for slicing.
inline json cardManifest() {
    json m{{"format", 1}, {"name", "Card"}};
    m["objects"]["Card"] = "objects/Card.json";
    m["resources"]["textures"]["red"] = json{{"file", "textures/red.png"}};
    m["resources"]["textures"]["red"]["border"] = json::array({2, 2, 2, 2});
    m["resources"]["textures"]["checker"] = "textures/checker.png";
    m["resources"]["fonts"]["title"] = "fonts/title.ttf";
    return m;
}

inline std::string dejaVu() { return readBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }

inline Files cardFiles() {
    return {{"manifest.json", cardManifest().dump(2)},
            {"objects/Card.json", cardObject().dump(2)},
            {"textures/red.png", solidPng(8, 8, 255, 0, 0)},
            {"textures/checker.png", checkerPng()},
            {"fonts/title.ttf", dejaVu()}};
}

struct PackageScene : uitest::UiScene {
    explicit PackageScene(bool render = false) : UiScene(render) { load(uitest::canvasWith("[]")); }
    eng::GameObject& canvas() { return object("Canvas"); }
    // Runs frames until the request is done (the worker runs in real time).
    template <class Request>
    void waitFor(const Request& request) {
        // The limit is a count of frames, with at least 50 µs of sleep after each, so a stuck load
        // fails after 5 s or more. Without the sleep, fast frames could use up the count before
        // the worker finishes. A request that is already done runs no frame.
        for (int i = 0; i < 100000 && !request->isDone(); ++i) {
            engine->runFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (!request->isDone()) throw std::runtime_error("the load never finished");
    }
    // Returns once the request is done, without looking at its outcome; that is left to the
    // caller. This overload would hide the base class's load but for the using-declaration below.
    std::shared_ptr<eng::AssetPackageRequest> load(const fs::path& file) {
        auto request = eng::AssetPackage::loadFromFile(file);
        waitFor(request);
        return request;
    }
    using UiScene::load;
    std::size_t objectCount() {
        std::size_t n = 0;
        // A std::function, because the lambda calls itself by name. Each object counts itself and
        // then its descendants, so the card's tree counts 4.
        std::function<void(eng::GameObject&)> count = [&](eng::GameObject& o) {
            ++n;
            for (auto& c : o.children()) count(*c);
        };
        for (auto* r : scene().roots()) count(*r);
        return n;
    }
};

}  // namespace packagetest
