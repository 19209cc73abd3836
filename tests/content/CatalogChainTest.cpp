// The catalog chain against real servers: six catalogs in order into their cache folders, going
// on past a failed step, the font catalog from the font server, and the offline path.

#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "content/ContentTestSupport.h"
#include "music/AudioManager.h"

using namespace contenttest;

namespace {

TEST(CatalogChainTest, FetchesEveryCatalogInOrderAndGoesOnPastAFailedStep) {
    apptest::AppHarness app;
    tooltest::ScratchDir site, fontSite;
    tooltest::writeFile(site.path() / "index.html", "up");
    const std::map<std::string, std::string> catalogs{{"homecontents.json", "ENCIPHERED-HOME"},
                                                      {"homecategory.json", "[{\"category\":\"Birthday\"}]"},
                                                      {"magiccontents.json", "[{\"magic\":1}]"},
                                                      {"lyricscontents.json", "[{\"lyrics\":1}]"}};
    for (auto& [name, body] : catalogs) tooltest::writeFile(site.path() / "uploads/json" / name, body);
    // No magiccategory.json on the server: that step fails. The font catalog is on the font server.
    tooltest::writeFile(fontSite.path() / "uploads/json/fontcontents.json", "ENCIPHERED-FONTS");
    tools::ContentServer content({site.path(), "127.0.0.1", 0}), fonts({fontSite.path(), "127.0.0.1", 0});
    content.start();
    fonts.start();

    // A stale cached magic category catalog from an earlier run goes away with the failed step.
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccategory.json", "stale");
    app.start(content.baseUrl(), content.baseUrl(), fonts.baseUrl());
    ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
    app.engine->run(2);

    const fs::path root = Const::appDataStorePath;
    EXPECT_EQ(readFile(root / "00HomeData/homecontents.json"), "ENCIPHERED-HOME");
    EXPECT_EQ(readFile(root / "00TestData/homecategory.json"), catalogs.at("homecategory.json"));
    EXPECT_FALSE(fs::exists(root / "MagicEffects/magiccategory.json"));
    EXPECT_EQ(readFile(root / "MagicEffects/magiccontents.json"), catalogs.at("magiccontents.json"));
    EXPECT_EQ(readFile(root / "fonts/fontcontents.json"), "ENCIPHERED-FONTS");
    EXPECT_EQ(readFile(root / "BeatEffects/lyricscontents.json"), catalogs.at("lyricscontents.json"));
    EXPECT_EQ(HomeContent_Cat_Button_Handler::_instance->setButtonsCalls(), 1);
    EXPECT_EQ(AudioManager::_instance->downLoadAudioJSONCalls(), 1);
    EXPECT_TRUE(FetchServerData::isInternetAvailable);
    app.stop();
}

// A catalog download in flight when the app quits or is killed leaves the cached copy for the
// next (offline) start; a step that fails removes it, once its request has ended.
TEST(CatalogChainTest, QuittingOrKilledMidCatalogKeepsTheCachedCopyAFailedStepRemovesItAtItsEnd) {
    tooltest::ScratchDir site, dir;
    tooltest::writeFile(site.path() / "index.html", "up");
    tooltest::writeFile(site.path() / "uploads/json/homecontents.json", "ENCIPHERED-HOME");
    tooltest::writeFile(site.path() / "uploads/json/homecategory.json", bytesOf(200000));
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
        EXPECT_FALSE(fs::exists(copy));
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
    for (auto& step : steps) put("uploads/json/" + fs::path(step.cacheFile).filename().string(), step.cacheFile);
    for (std::size_t first = 0; first < std::size(steps); ++first) {
        SCOPED_TRACE(steps[first].cacheFile);
        for (auto& step : steps) tooltest::writeFile(root / step.cacheFile, "stale");
        const int builtBefore = AudioManager::_instance->downLoadAudioJSONCalls();
        controller->startRoutine((controller->*steps[first].routine)(steps[first].address));
        ASSERT_TRUE(app.runUntil([&] { return AudioManager::_instance->downLoadAudioJSONCalls() > builtBefore; }));
        EXPECT_EQ(AudioManager::_instance->downLoadAudioJSONCalls(), builtBefore + 1);
        for (std::size_t i = 0; i < std::size(steps); ++i)
            EXPECT_EQ(readFile(root / steps[i].cacheFile), i < first ? "stale" : steps[i].cacheFile) << i;
    }
}

}  // namespace
