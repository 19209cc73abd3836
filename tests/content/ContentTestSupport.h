#pragma once
// The app's scene started offline (so the catalog chain stays quiet) with a content site served
// by the embedded content server on 127.0.0.1; tests then run the controller's routines against
// that server.

#include <zip.h>

#include <gtest/gtest.h>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "content/DownloadRequest.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tools/ContentServer.h"

namespace contenttest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string bytesOf(std::size_t n, unsigned seed = 7) {
    std::string s(n, '\0');
    unsigned x = seed;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A zip made with libzip from (name, bytes) entries; names are written as given.
inline void writeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(file.parent_path());
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Files in a folder tree whose names mark them as temporary download or unpack files.
inline std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().find(".part-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

struct ContentTest : ::testing::Test {
    apptest::AppHarness app;
    tooltest::ScratchDir site;
    std::unique_ptr<tools::ContentServer> server;
    std::string base;
    FetchServerData* controller = nullptr;

    void SetUp() override {
        tooltest::writeFile(site.path() / "index.html", "up");
        server = std::make_unique<tools::ContentServer>(tools::ContentServer::Options{site.path(), "127.0.0.1", 0});
        server->start();
        base = server->baseUrl();
        app.seedHomeCategory();
        app.start(apptest::closedPortUrl(), base);
        controller = FetchServerData::_instance.get();
        ASSERT_NE(controller, nullptr);
        // Offline: the connectivity test answers and the home catalog builds from its cache.
        ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
    }
    void TearDown() override { app.stop(); }

    void put(const std::string& path, const std::string& bytes) { tooltest::writeFile(site.path() / path, bytes); }

    // Runs a routine of the controller to its end.
    void runToEnd(eng::Routine routine) {
        auto handle = controller->startRoutine(std::move(routine));
        ASSERT_TRUE(app.runUntil([&] { return handle.done(); }));
    }
};

}  // namespace contenttest
