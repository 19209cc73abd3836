// Peak memory of loading packages: an asset package of the site's size, hostile ones (an object
// tree nested as deep as the reader lets through with long keys, 200,000 nested arrays, 24
// pictures of 4096 x 4096 in a small zip) and a music zip that would inflate to 700 MB. Each
// load runs in its own child process, so each peak (the child's maximum resident size) is its
// own. Prints the peak and what the load answered; exits 1 when a peak passes 400 MB.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "content/CryptoHelper.h"
#include "content/PackageUnpacker.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/media/EngineComponents.h"
#include "engine/packages/AssetPackage.h"
#include "engine/window/UiSystem.h"
#include "platform/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Files = std::map<std::string, std::string>;

constexpr long kLimitMb = 400;

void writeZip(const fs::path& file, const Files& files) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (auto& [name, bytes] : files) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
}

std::string png(int w, int h, int seed) {
    platform::Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<std::uint8_t>((i / 4096) * seed);
    const auto bytes = platform::encodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

json manifestOf(const std::map<std::string, std::string>& textures) {
    json m{{"format", 1}, {"name", "Bench"}};
    m["objects"]["Bench"] = "objects/Bench.json";
    for (auto& [name, file] : textures) m["resources"]["textures"][name] = file;
    return m;
}

std::string objectWithField(const std::string& fieldValue) {
    return R"({"objects": [{"name": "Bench", "components": [{"type": "RectTransform"},
        {"type": "RawImage", "texture": )" +
           fieldValue + "}]}]}";
}

// The site's size: five pictures of 720 x 1280 down to 256 x 256, an object that shows one.
Files sitePackage() {
    Files f;
    std::map<std::string, std::string> textures;
    const int sizes[][2] = {{720, 1280}, {600, 800}, {512, 512}, {256, 256}, {300, 200}};
    for (int i = 0; i < 5; ++i) {
        const std::string name = "t" + std::to_string(i);
        textures[name] = "textures/" + name + ".png";
        f[textures[name]] = png(sizes[i][0], sizes[i][1], i + 1);
    }
    f["manifest.json"] = manifestOf(textures).dump();
    f["objects/Bench.json"] = objectWithField("\"package:t0\"");
    return f;
}

// A value nested 500 levels deep (within the reader's limit), each level's key 40 KB long.
Files deepLongKeys() {
    Files f = sitePackage();
    const std::string key(40000, 'k');
    std::string value;
    for (int i = 0; i < 500; ++i) value += "{\"" + key + std::to_string(i) + "\": ";
    value += "\"package:t0\"" + std::string(500, '}');
    f["objects/Bench.json"] = objectWithField(value);
    return f;
}

Files deepArrays() {
    Files f = sitePackage();
    f["objects/Bench.json"] = objectWithField(std::string(200000, '[') + std::string(200000, ']'));
    return f;
}

// An object tree 250 objects deep (each level an object and its "children"), each name 40 KB.
Files deepChildren() {
    Files f = sitePackage();
    const std::string name(40000, 'n');
    std::string tree;
    for (int i = 0; i < 250; ++i) tree += "{\"name\": \"" + name + "\", \"children\": [";
    tree += "{\"name\": \"Leaf\"}";
    for (int i = 0; i < 250; ++i) tree += "]}";
    f["objects/Bench.json"] = "{\"objects\": [{\"name\": \"Bench\", \"children\": [" + tree + "]}]}";
    return f;
}

Files bigPictures(int count) {
    Files f;
    std::map<std::string, std::string> textures;
    const std::string big = png(4096, 4096, 0);
    for (int i = 0; i < count; ++i) {
        const std::string name = "big" + std::to_string(i);
        textures[name] = "textures/" + name + ".png";
        f[textures[name]] = big;
    }
    f["manifest.json"] = manifestOf(textures).dump();
    f["objects/Bench.json"] = objectWithField("\"package:big0\"");
    return f;
}

// Loads the package in a headless engine; the load's answer.
std::string loadPackage(const fs::path& file) {
    eng::registerEngineComponents();
    eng::EngineOptions o;
    o.paced = false;
    eng::Engine engine(o);
    eng::UiSystem ui(engine);
    eng::SceneFile::loadText(engine.scene(),
                             R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"},
        {"type": "Canvas"}]}]})",
                             "bench scene");
    auto request = eng::AssetPackage::loadFromFile(file);
    while (!request->isDone()) {
        engine.runFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (auto p = request->package()) {
        p->unload(false);
        return "loaded";
    }
    return "refused: " + request->error().substr(0, 160);
}

const PackageUnpacker::Keys kMusicKeys{"system_log.json", "pass"};

// Made by the parent, so that the child's peak is the unpacking alone.
fs::path musicZip(const fs::path& dir) {
    const PackageUnpacker::Keys& keys = kMusicKeys;
    json record{{"music_json_file", CryptoHelper::encipherWithPassword("lyrics.txt", keys.fieldPass)},
                {"music_mp3_file", CryptoHelper::encipherWithPassword("song.mp3", keys.fieldPass)}};
    const std::string zeros(100u << 20, '\0');
    Files f{{"system_log.json", json{{"MUSIC_CONTENT", json::array({record})}}.dump()},
            {"lyrics.txt", "x"},
            {"song.mp3", "mp3"}};
    for (int i = 0; i < 7; ++i) f["junk" + std::to_string(i)] = zeros;
    const fs::path zip = dir / "music.zip";
    writeZip(zip, f);
    return zip;
}

std::string unpackMusic(const fs::path& dir, const fs::path& zip) {
    PackageUnpacker::unpack(zip.string(), (dir / "music").string(), kMusicKeys, {});
    std::uintmax_t written = 0;
    for (auto& e : fs::recursive_directory_iterator(dir / "music"))
        if (e.is_regular_file()) written += e.file_size();
    return "unpacked " + std::to_string(written) + " bytes from a zip of " + std::to_string(fs::file_size(zip)) +
           " bytes";
}

// Runs `work` in a child; prints its answer and peak resident size. True when under the limit.
bool measure(const char* what, const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string answer;
        try {
            answer = work();
        } catch (const std::exception& e) {
            answer = std::string("failed: ") + e.what();
        }
        (void)!::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const long peakMb = usage.ru_maxrss / 1024;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && peakMb < kLimitMb;
    std::printf("%-34s peak %5ld MB  %s%s\n", what, peakMb, ok ? "" : "[OVER OR CRASHED] ", answer.c_str());
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("glimmora-package-memory-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    bool ok = true;
    const std::pair<const char*, std::function<Files()>> packages[] = {
        {"site-sized package", sitePackage},
        {"500 levels of 40 KB keys", deepLongKeys},
        {"200,000 nested arrays", deepArrays},
        {"250 objects deep, 40 KB names", deepChildren},
        {"2 pictures of 4096 x 4096", [] { return bigPictures(2); }},
        {"24 pictures of 4096 x 4096", [] { return bigPictures(24); }},
    };
    for (auto& [what, make] : packages) {
        const fs::path file = dir / "bench.velto3d";
        writeZip(file, make());
        const std::string label = std::string(what) + " (" + std::to_string(fs::file_size(file) / 1024) + " KB)";
        ok &= measure(label.c_str(), [&] { return loadPackage(file); });
    }
    const fs::path zip = musicZip(dir);
    ok &= measure("music zip inflating to 700 MB", [&] { return unpackMusic(dir, zip); });
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
