// The catalog chain against real servers: six catalogs in order into their cache folders, going
// on past a failed step, the font catalog from the font server, and the offline path. A cached
// catalog is replaced only by one that reads: a failed fetch or a garbage answer keeps it.

#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/HomeVideo_Data.h"
#include "content/CryptoHelper.h"
#include "engine/ui/RecyclingListView.h"
#include "content/ContentTestSupport.h"
#include "music/AudioManager.h"

using namespace contenttest;

namespace {

// A catalog file its readers take, as the server holds it: its list (empty unless given) and a
// marker to tell one copy from another, enciphered where that catalog is.
std::string catalogFile(const std::string& name, const std::string& marker,
                        nlohmann::json list = nlohmann::json::array()) {
    static const ConstSettings keys;
    static const std::map<std::string, std::pair<const char*, const std::string*>> kinds{
        {"homecontents.json", {"HOME_CONTENT", &keys.homeContent_json_DecriptPass}},
        {"homecategory.json", {"HOME_CATEGORY", nullptr}},
        {"magiccategory.json", {"MAGIC_CATEGORY", nullptr}},
        {"magiccontents.json", {"MAGIC_CONTENT", nullptr}},
        {"fontcontents.json", {"FONT_CONTENT", &keys.beatEffect_json_DecriptPass}},
        {"lyricscontents.json", {"LYRICS_CONTENT", nullptr}},
    };
    const auto& [key, password] = kinds.at(name);
    const std::string text = nlohmann::json{{key, std::move(list)}, {"marker", marker}}.dump();
    return password ? CryptoHelper::encipherWithPassword(text, *password) : text;
}

TEST(CatalogChainTest, FetchesEveryCatalogInOrderAndGoesOnPastAFailedStep) {
    apptest::AppHarness app;
    tooltest::ScratchDir site, fontSite;
    tooltest::writeFile(site.path() / "index.html", "up");
    std::map<std::string, std::string> catalogs;
    for (const char* name : {"homecontents.json", "homecategory.json", "magiccontents.json", "lyricscontents.json"})
        tooltest::writeFile(site.path() / "uploads/json" / name, catalogs[name] = catalogFile(name, "fresh"));
    // No magiccategory.json on the server: that step fails. The font catalog is on the font server.
    const std::string fontCatalog = catalogFile("fontcontents.json", "fresh");
    tooltest::writeFile(fontSite.path() / "uploads/json/fontcontents.json", fontCatalog);
    tools::ContentServer content({site.path(), "127.0.0.1", 0}), fonts({fontSite.path(), "127.0.0.1", 0});
    content.start();
    fonts.start();

    // A cached magic category catalog from an earlier run stays through the failed step.
    const std::string earlier = catalogFile("magiccategory.json", "earlier");
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccategory.json", earlier);
    app.start(content.baseUrl(), content.baseUrl(), fonts.baseUrl());
    ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
    app.engine->run(2);

    const fs::path root = Const::appDataStorePath;
    EXPECT_EQ(readFile(root / "00HomeData/homecontents.json"), catalogs.at("homecontents.json"));
    EXPECT_EQ(readFile(root / "00TestData/homecategory.json"), catalogs.at("homecategory.json"));
    EXPECT_EQ(readFile(root / "MagicEffects/magiccategory.json"), earlier);
    EXPECT_EQ(readFile(root / "MagicEffects/magiccontents.json"), catalogs.at("magiccontents.json"));
    EXPECT_EQ(readFile(root / "fonts/fontcontents.json"), fontCatalog);
    EXPECT_EQ(readFile(root / "BeatEffects/lyricscontents.json"), catalogs.at("lyricscontents.json"));
    EXPECT_EQ(HomeContent_Cat_Button_Handler::_instance->setButtonsCalls(), 1);
    EXPECT_EQ(AudioManager::_instance->downLoadAudioJSONCalls(), 1);
    EXPECT_TRUE(FetchServerData::isInternetAvailable);
    app.stop();
}

// A catalog download in flight when the app quits or is killed leaves the cached copy for the
// next (offline) start, and so does a step that fails.
TEST(CatalogChainTest, QuittingOrKilledMidCatalogOrAFailedStepKeepsTheCachedCopy) {
    tooltest::ScratchDir site, dir;
    tooltest::writeFile(site.path() / "index.html", "up");
    tooltest::writeFile(site.path() / "uploads/json/homecontents.json", catalogFile("homecontents.json", "fresh"));
    tooltest::writeFile(site.path() / "uploads/json/homecategory.json",
                        catalogFile("homecategory.json", std::string(200000, 'x')));
    tools::ContentServer content({site.path(), "127.0.0.1", 0});
    content.start();
    // The category catalog stops part way, its head and first bytes sent.
    content.setHold(tools::ContentServer::HoldFault{"homecategory\\.json$", 1000});
    const std::string cached = R"({"HOME_CATEGORY": []})";

    {
        SCOPED_TRACE("quit");
        apptest::AppHarness app;
        const fs::path copy = app.dataRoot / "00TestData/homecategory.json";
        tooltest::writeFile(copy, cached);
        app.start(content.baseUrl(), content.baseUrl());
        ASSERT_TRUE(app.runUntil([&] { return content.heldCount() == 1; }));
        app.engine->run(3);
        EXPECT_EQ(readFile(copy), cached);
        app.stop();
        EXPECT_EQ(readFile(copy), cached);
        EXPECT_TRUE(leftovers(app.dataRoot).empty());
        content.releaseAll();
    }
    {
        SCOPED_TRACE("killed");
        const fs::path data = dir.path() / "data", copy = data / "00TestData/homecategory.json";
        tooltest::writeFile(copy, cached);
        tooltest::ChildProcess child(
            {GLIMMORA_APP_BINARY, "--headless", "--data-root", data.string(), "--pictures-dir",
             (dir.path() / "pictures").string(), "--server", content.baseUrl(), "--font-server", content.baseUrl(),
             "--probe", content.baseUrl(), "--frames", "100000", "--fps", "60"},
            {{"XDG_CONFIG_HOME", dir.path().string()}});
        content.waitUntilHeld(1);
        ::kill(child.pid(), SIGKILL);
        EXPECT_EQ(child.wait(), 128 + SIGKILL);
        EXPECT_EQ(readFile(copy), cached);
        content.releaseAll();
    }
    {
        SCOPED_TRACE("failed");
        apptest::AppHarness app;
        const fs::path copy = app.dataRoot / "00TestData/homecategory.json";
        tooltest::writeFile(copy, cached);
        app.start(content.baseUrl(), content.baseUrl());
        ASSERT_TRUE(app.runUntil([&] { return content.heldCount() == 1; }));
        app.engine->run(3);
        EXPECT_EQ(readFile(copy), cached);  // still there while the request runs
        content.stop();                     // the held body ends part way: the step fails
        ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
        EXPECT_EQ(readFile(copy), cached);
        EXPECT_TRUE(leftovers(app.dataRoot).empty());
        app.stop();
    }
}

TEST(CatalogChainTest, OfflineFetchesNothingAndKeepsTheCache) {
    apptest::AppHarness app;
    tooltest::writeFile(app.dataRoot / "00TestData/homecategory.json", "cached");
    app.start(apptest::closedPortUrl(), apptest::closedPortUrl());
    ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
    app.engine->run(10);
    EXPECT_EQ(readFile(app.dataRoot / "00TestData/homecategory.json"), "cached");
    EXPECT_EQ(HomeContent_Cat_Button_Handler::_instance->setButtonsCalls(), 1);
    EXPECT_EQ(AudioManager::_instance->downLoadAudioJSONCalls(), 1);
}

// Each step, started on its own, fetches its catalog and those of the steps after it, and the
// end of the chain has the home catalog and the music library build their lists.
struct CatalogStepTest : ContentTest {};

TEST_F(CatalogStepTest, EachStepStartedAloneRunsTheRestOfTheChain) {
    using Step = eng::Routine (FetchServerData::*)(std::string);
    const struct {
        Step routine;
        const std::string& address;
        const char* cacheFile;
    } steps[] = {
        {&FetchServerData::downloadHomeContentJSON, Const::home_content_data_json, "00HomeData/homecontents.json"},
        {&FetchServerData::downloadHomeContentCatJSON, Const::home_cat_icon_json, "00TestData/homecategory.json"},
        {&FetchServerData::downloadMagicCategory, Const::magic_effect_category_json, "MagicEffects/magiccategory.json"},
        {&FetchServerData::downloadMagicEffectJSON, Const::magic_effect_data_json, "MagicEffects/magiccontents.json"},
        {&FetchServerData::downloadfontsCategory, Const::font_effect_data_json, "fonts/fontcontents.json"},
        {&FetchServerData::downloadBeatEffectJSON, Const::lyrics_content_data_json, "BeatEffects/lyricscontents.json"},
    };
    const fs::path root = Const::appDataStorePath;
    const auto name = [](const char* cacheFile) { return fs::path(cacheFile).filename().string(); };
    for (auto& step : steps) put("uploads/json/" + name(step.cacheFile), catalogFile(name(step.cacheFile), "fresh"));
    for (std::size_t first = 0; first < std::size(steps); ++first) {
        SCOPED_TRACE(steps[first].cacheFile);
        for (auto& step : steps) tooltest::writeFile(root / step.cacheFile, "stale");
        const int builtBefore = AudioManager::_instance->downLoadAudioJSONCalls();
        controller->startRoutine((controller->*steps[first].routine)(steps[first].address));
        ASSERT_TRUE(app.runUntil([&] { return AudioManager::_instance->downLoadAudioJSONCalls() > builtBefore; }));
        EXPECT_EQ(AudioManager::_instance->downLoadAudioJSONCalls(), builtBefore + 1);
        for (std::size_t i = 0; i < std::size(steps); ++i)
            EXPECT_EQ(readFile(root / steps[i].cacheFile),
                      i < first ? "stale" : catalogFile(name(steps[i].cacheFile), "fresh"))
                << i;
    }
}

// Catalogs that answer 200 with something no reader can use: each cached catalog stays as it was,
// and the home list the user sees still shows the templates it had.
TEST(CatalogChainTest, AGarbageCatalogAnsweredWithSuccessKeepsTheCachedOne) {
    const ConstSettings keys;
    const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
    const nlohmann::json record{{"category", enc("Birthday")},  {"image", enc("")},
                                {"name", enc("T cake")},        {"audio", enc("cake.zip")},
                                {"android_asset", enc("cake")}, {"android_crc", enc("1")}};
    const std::map<std::string, std::string> folders{
        {"homecontents.json", "00HomeData"},    {"homecategory.json", "00TestData"},
        {"magiccategory.json", "MagicEffects"}, {"magiccontents.json", "MagicEffects"},
        {"fontcontents.json", "fonts"},         {"lyricscontents.json", "BeatEffects"}};
    const auto good = [&](const std::string& name) {
        if (name == "homecontents.json") return catalogFile(name, "good", nlohmann::json::array({record}));
        if (name == "homecategory.json")
            return catalogFile(name, "good", nlohmann::json::array({{{"name", "Birthday"}, {"image", ""}}}));
        return catalogFile(name, "good");
    };
    const struct {
        const char* name;
        std::function<std::string(const std::string& file)> body;
    } cases[] = {
        {"an HTML page", [](const std::string&) { return std::string("<html><body>Maintenance</body></html>"); }},
        {"cut in the middle", [&](const std::string& file) { return good(file).substr(0, good(file).size() / 2); }},
        {"another catalog's list",
         [](const std::string& file) {
             return catalogFile(file == "homecategory.json" ? "magiccategory.json" : "homecategory.json", "wrong");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::AppHarness app;
        tooltest::ScratchDir site;
        tooltest::writeFile(site.path() / "index.html", "up");
        for (const auto& [file, folder] : folders) {
            tooltest::writeFile(app.dataRoot / folder / file, good(file));
            tooltest::writeFile(site.path() / "uploads/json" / file, c.body(file));
        }
        tools::ContentServer content({site.path(), "127.0.0.1", 0});
        content.start();
        app.start(content.baseUrl(), content.baseUrl(), content.baseUrl());
        ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
        app.engine->run(2);
        for (const auto& [file, folder] : folders)
            EXPECT_EQ(readFile(app.dataRoot / folder / file), good(file)) << file;
        EXPECT_TRUE(leftovers(app.dataRoot).empty());
        auto* list = app.engine->scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
        ASSERT_NE(list, nullptr);
        auto* row = list->getComponent<eng::RecyclingListView>()->viewForRow(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->find("LeftItem")->getComponent<HomeVideo_Data>()->video_name, "T cake");
        app.stop();
    }
}

}  // namespace
