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

}  // namespace
