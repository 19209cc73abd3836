// Installing a template from the home list against the real content server: a tap on the
// item's button downloads the package (progress on the popup) and the asset package, unpacks
// the template folder, deletes the zip and turns the face to "play" once every part loads. An
// install that does not wholly load, or a download that fails, leaves nothing, says so and is
// fetched again on the next tap.

#include <nlohmann/json.hpp>

#include "catalog/HomeVideo_Data.h"
#include "content/ContentTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "content/CryptoHelper.h"
#include "creations/VideoPreviewScreen.h"
#include "engine/window/InputDriver.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/Text.h"
#include "engine/window/UiSystem.h"

using namespace contenttest;

namespace {

editortest::TestTemplate cakeTemplate() {
    editortest::TestTemplate cake;
    cake.asset = "cake";
    return cake;
}

struct InstallTest : ContentTest {
    void SetUp() override {
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        nlohmann::json records = nlohmann::json::array();
        for (const char* asset : {"cake", "cake"})  // two templates sharing one asset package
            records.push_back({{"category", enc("Birthday")},
                               {"image", enc("")},
                               {"name", enc(std::string("T ") + asset)},
                               {"audio", enc(std::string(asset) + (records.empty() ? ".zip" : "2.zip"))},
                               {"android_asset", enc(asset)},
                               {"android_crc", enc("1")}});
        tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json",
                            CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                               keys.homeContent_json_DecriptPass));
        ContentTest::SetUp();
        Const::probeUrl = base;  // the network is up from now on
        manifest =
            nlohmann::json{
                {"MUSIC_CONTENT", {{{"music_json_file", enc("cake_lyrics.txt")}, {"music_mp3_file", enc("song.mp3")}}}}}
                .dump();
        mediatest::makeToneMp3(site.path() / "tone.mp3", 440, 2, 44100, 2);
        song = readFile(site.path() / "tone.mp3");
        for (const char* zip : {"cake.zip", "cake2.zip"})
            writeZip(site.path() / "uploads/music/music_contents" / zip,
                     {{"system_log.json", manifest}, {"song.mp3", song}});
        fs::create_directories(site.path() / "uploads/android/magic_contents");
        packagetest::writeZip(site.path() / "uploads/android/magic_contents/cake",
                              editortest::templatePackage(cakeTemplate()));
        assetPackage = readFile(site.path() / "uploads/android/magic_contents/cake");
        app.engine->run(3);
    }
    std::string manifest, song, assetPackage;  // the parts of a good install, as the site serves them
    HomeVideo_Data* item(int index) {
        auto* list = app.engine->scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
        auto* row = list->getComponent<eng::RecyclingListView>()->viewForRow(0);
        return row->find(index == 0 ? "LeftItem" : "RightItem")->getComponent<HomeVideo_Data>();
    }
    void install(HomeVideo_Data* it) {
        it->downloadVideoAllData();
        ASSERT_TRUE(app.runUntil([&] { return it->downloadBtn->sprite == it->playBtn; }, 3000));
        // The asset package downloads beside it, on its own.
        ASSERT_TRUE(app.runUntil([&] { return fs::exists(Const::appDataStorePath + "/magic/cake"); }, 3000));
        app.engine->run(3);
    }
};

TEST_F(InstallTest, ATapInstallsTheTemplateAndItsAssetPackageOnce) {
    HomeVideo_Data* first = item(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->downloadBtn->sprite, first->downloadBtnImg);
    install(first);
    const fs::path root = Const::appDataStorePath;
    EXPECT_TRUE(fs::exists(root / "00HomeData_Video/cake/song.mp3"));
    EXPECT_FALSE(fs::exists(root / "00HomeData_Video/cake.zip"));
    EXPECT_EQ(readFile(root / "magic/cake"), assetPackage);
    EXPECT_FALSE(controller->downLoadVideoDataPopup->activeSelf());
    EXPECT_EQ(controller->downloadPercentageText->text, "0 %");

    // The second template shares the asset package: it is not downloaded again.
    fs::remove(site.path() / "uploads/android/magic_contents/cake");
    install(item(1));
    EXPECT_TRUE(fs::is_directory(root / "00HomeData_Video/cake2"));
    EXPECT_EQ(readFile(root / "magic/cake"), assetPackage);

    // Installed: the button opens the template without any connectivity test.
    Const::probeUrl = apptest::closedPortUrl();
    apptest::LogCapture log;
    first->downloadVideoAllData();
    ASSERT_TRUE(app.runUntil([&] { return !log.lines("opening template").empty(); }));
    ASSERT_EQ(log.lines("opening template").size(), 1u);
    EXPECT_NE(log.lines("opening template")[0].find("music song.mp3"), std::string::npos);
    EXPECT_EQ(controller->lyrics_path, (root / "00HomeData_Video/cake/cake_lyrics.txt").string());
    EXPECT_EQ(controller->audio_path, "song.mp3");
    EXPECT_EQ(controller->velto_asset_path, "cake");

    // A template whose manifest can no longer be read opens nothing.
    tooltest::writeFile(root / "00HomeData_Video/cake2/system_log.json", "{}");
    apptest::LogCapture badLog;
    item(1)->downloadVideoAllData();
    ASSERT_TRUE(app.runUntil([&] { return !badLog.lines("template manifest").empty(); }));
    EXPECT_TRUE(badLog.lines("opening template").empty());
    EXPECT_EQ(badLog.lines("template manifest").size(), 1u);
    // No longer an install: it goes, and its item offers the download again.
    ASSERT_TRUE(app.runUntil([&] { return !fs::exists(root / "00HomeData_Video/cake2"); }));
    EXPECT_FALSE(item(1)->isInstalled());
    EXPECT_TRUE(platform::NativeDialog::history().empty());
    // The first template's opening ends while the logs are still taken.
    EXPECT_TRUE(app.runUntil([&] { return !controller->editor.isOpening(); }));
}

TEST_F(InstallTest, TheUserWatchesTheProgressAndCancelsMidDownload) {
    eng::UiSystemOptions headless;
    headless.render = false;
    eng::UiSystem ui(*app.engine, headless);
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    const fs::path package = site.path() / "uploads/music/music_contents/cake.zip";
    writeZip(package, {{"song.mp3", bytesOf(1 << 20)}});
    // The package stops a quarter of the way, until the user has cancelled.
    server->setHold(tools::ContentServer::HoldFault{"cake\\.zip$", fs::file_size(package) / 4});
    app.engine->run(2);  // laid out, as the user sees it

    HomeVideo_Data* first = item(0);
    eng::InputDriver in(app.engine->scene());
    in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
    auto* popup = controller->downLoadVideoDataPopup.get();
    // The package is held part way; the asset package beside it arrives whole on its own.
    ASSERT_TRUE(app.runUntil([&] {
        return popup->activeInHierarchy() && controller->downloadFiller->fillAmount > 0.05f &&
               fs::exists(Const::appDataStorePath + "/magic/cake");
    }));
    EXPECT_LT(controller->downloadFiller->fillAmount, 0.9f);
    EXPECT_NE(controller->downloadPercentageText->text, "0 %");
    // The popup names the template being installed, as the catalog names it.
    EXPECT_EQ(popup->find("Card/Title")->getComponent<eng::Text>()->text, "Downloading T cake");

    in.tap("Canvas/DownloadPopup/Card/CancelButton");
    ASSERT_TRUE(app.runUntil([&] { return !popup->activeSelf(); }));
    app.engine->run(5);
    const fs::path root = Const::appDataStorePath;
    EXPECT_FALSE(fs::exists(root / "00HomeData_Video/cake.zip"));
    EXPECT_FALSE(fs::exists(root / "00HomeData_Video/cake"));
    EXPECT_TRUE(leftovers(root).empty());
    EXPECT_EQ(first->downloadBtn->sprite, first->downloadBtnImg);
    EXPECT_EQ(controller->downloadPercentageText->text, "0 %");
}

TEST_F(InstallTest, ATapOnTheThumbnailShowsThePreviewScreenAndPlaysThePreviewDownloadedOnceThenCached) {
    eng::UiSystemOptions headless;
    headless.render = false;
    eng::UiSystem ui(*app.engine, headless);
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    put("uploads/previewvideo/home_contents/cake", bytesOf(3000, 5));
    app.engine->run(2);

    HomeVideo_Data* first = item(0);
    auto* screen = app.engine->scene().find("Canvas/VideoPreviewBG")->getComponent<VideoPreviewScreen>();
    const std::string preview = Const::appDataStorePath + "/00HomeData_Video/cake";
    eng::InputDriver in(app.engine->scene());
    for (const char* round : {"downloaded", "cached"}) {
        SCOPED_TRACE(round);
        screen->gameObject()->setActive(false);
        screen->mediaPlayer->mediaPath.clear();
        in.tap(eng::InputDriver::centerOf(*first->thumbnai_img->gameObject()));
        ASSERT_TRUE(app.runUntil([&] { return screen->mediaPlayer->mediaPath == preview; }));
        EXPECT_TRUE(screen->gameObject()->activeSelf());
        EXPECT_EQ(screen->templateTitle->text, "T cake");
        EXPECT_EQ(readFile(preview), bytesOf(3000, 5));
        // The second tap finds the file in the cache: the server no longer has it.
        fs::remove(site.path() / "uploads/previewvideo/home_contents/cake");
    }
}

// Every way an install can come out less than whole, through the item's button as the user taps
// it: the popup closes with the failure's toast, nothing of the install is left, the face offers
// the download again, and once the server is healthy the next tap installs a template that opens.
TEST_F(InstallTest, AnInstallThatDoesNotWhollyLoadSaysSoLeavesNothingAndTheNextTapFetchesItAgain) {
    eng::UiSystemOptions headless;
    headless.render = false;
    eng::UiSystem ui(*app.engine, headless);
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    app.engine->run(2);
    const fs::path root = Const::appDataStorePath;
    const fs::path zip = site.path() / "uploads/music/music_contents/cake.zip",
                   asset = site.path() / "uploads/android/magic_contents/cake";
    const struct {
        const char* name;
        std::function<void()> fault;
    } cases[] = {
        {"the package answered 500",
         [&] {
             server->setStatusFor({{"cake\\.zip$", 500}});
         }},
        {"the asset package answered 500",
         [&] {
             server->setStatusFor({{"magic_contents/cake$", 500}});
         }},
        {"the asset package an HTML page answered 200",
         [&] { tooltest::writeFile(asset, "<html><body>Service unavailable</body></html>"); }},
        {"the asset package cut short", [&] { server->setCloseAfterBytes(assetPackage.size() / 2); }},
        {"the package's music does not decode",
         [&] {
             writeZip(zip, {{"system_log.json", manifest}, {"song.mp3", bytesOf(300000)}});
         }},
        {"the package's manifest unreadable",
         [&] {
             writeZip(zip, {{"system_log.json", "{"}, {"song.mp3", song}});
         }},
    };
    HomeVideo_Data* first = item(0);
    eng::InputDriver in(app.engine->scene());
    auto* popup = controller->downLoadVideoDataPopup.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        const auto toastsBefore = platform::Toast::history().size();
        in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
        ASSERT_TRUE(app.runUntil([&] { return popup->activeInHierarchy(); }));
        ASSERT_TRUE(app.runUntil([&] { return platform::Toast::history().size() > toastsBefore; }, 3000));
        EXPECT_EQ(platform::Toast::history().back().text, "Something Went Wrong. Please Try Again...");
        ASSERT_TRUE(app.runUntil([&] { return !popup->activeSelf(); }));
        app.engine->run(5);
        EXPECT_EQ(first->downloadBtn->sprite, first->downloadBtnImg);
        EXPECT_FALSE(first->isInstalled());
        EXPECT_FALSE(fs::exists(root / "00HomeData_Video/cake"));
        EXPECT_FALSE(fs::exists(root / "00HomeData_Video/cake.zip"));
        EXPECT_TRUE(leftovers(root).empty());

        // The server healthy again: the next tap installs it whole.
        server->setStatusFor({});
        server->setCloseAfterBytes(std::nullopt);
        writeZip(zip, {{"system_log.json", manifest}, {"song.mp3", song}});
        tooltest::writeFile(asset, assetPackage);
        in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
        ASSERT_TRUE(app.runUntil([&] { return first->downloadBtn->sprite == first->playBtn; }, 3000));
        EXPECT_EQ(readFile(root / "magic/cake"), assetPackage);
        EXPECT_EQ(readFile(root / "00HomeData_Video/cake/song.mp3"), song);
        if (&c == &std::end(cases)[-1]) break;  // the last install is opened below
        // Uninstalled by hand for the next case.
        fs::remove_all(root / "00HomeData_Video/cake");
        fs::remove(root / "magic/cake");
        app.engine->run(1);
    }
    // What the retries installed opens in the editor.
    in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
    ASSERT_TRUE(app.runUntil([&] { return controller->currentAssetBundleObject != nullptr; }, 3000));
}

// An installed asset package damaged afterwards: the tap that opens the template finds it no
// longer loads and says so, the item offers the download again, and the next tap installs it
// again instead of failing on every later try.
TEST_F(InstallTest, AnInstalledPartThatStopsLoadingIsInstalledAgainOnTheNextTap) {
    eng::UiSystemOptions headless;
    headless.render = false;
    eng::UiSystem ui(*app.engine, headless);
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    app.engine->run(2);
    HomeVideo_Data* first = item(0);
    eng::InputDriver in(app.engine->scene());
    in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
    ASSERT_TRUE(app.runUntil([&] { return first->downloadBtn->sprite == first->playBtn; }, 3000));
    const fs::path installed = Const::appDataStorePath + "/magic/cake";
    tooltest::writeFile(installed, bytesOf(3000, 4));

    const auto toastsBefore = platform::Toast::history().size();
    in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
    ASSERT_TRUE(app.runUntil(
        [&] { return first->downloadBtn->sprite == first->downloadBtnImg && !controller->editor.isOpening(); }));
    app.engine->run(3);
    ASSERT_EQ(platform::Toast::history().size(), toastsBefore + 1);
    EXPECT_EQ(platform::Toast::history().back().text, "Something Went Wrong. Please Try Again...");
    EXPECT_EQ(controller->currentAssetBundleObject, nullptr);
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData_Video/cake"));

    in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
    ASSERT_TRUE(app.runUntil([&] { return controller->downLoadVideoDataPopup->activeInHierarchy(); }));
    ASSERT_TRUE(app.runUntil([&] { return first->downloadBtn->sprite == first->playBtn; }, 3000));
    EXPECT_EQ(readFile(installed), assetPackage);
    in.tap(eng::InputDriver::centerOf(*first->downloadBtn->gameObject()));
    ASSERT_TRUE(app.runUntil([&] { return controller->currentAssetBundleObject != nullptr; }, 3000));
}

// Catalog values that name local files with folders: refused by the item, which then offers
// nothing to install, open or preview, whatever lies at the paths those values would reach.
struct FolderNameInstallTest : ContentTest {
    void SetUp() override {
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        nlohmann::json records = nlohmann::json::array();
        for (const char* audio : {"../../outside/evil.zip", "sub/inner.zip"})
            records.push_back({{"category", enc("Birthday")},
                               {"image", enc("")},
                               {"name", enc(audio)},
                               {"audio", enc(audio)},
                               {"android_asset", enc("cake")},
                               {"android_crc", enc("1")}});
        tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json",
                            CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                               keys.homeContent_json_DecriptPass));
        // A folder outside the data root, where the first value leads, with a manifest in it.
        const nlohmann::json manifest{
            {"MUSIC_CONTENT", {{{"music_json_file", enc("evil.txt")}, {"music_mp3_file", enc("evil.mp3")}}}}};
        tooltest::writeFile(app.scratch.path() / "outside/evil/system_log.json", manifest.dump());
        ContentTest::SetUp();
        Const::probeUrl = base;
        writeZip(site.path() / "uploads/music/music_contents/sub/inner.zip", {{"system_log.json", manifest.dump()}});
        writeZip(site.path() / "uploads/music/music_contents/inner.zip", {{"system_log.json", manifest.dump()}});
        put("uploads/android/magic_contents/cake", bytesOf(2000, 9));
        app.engine->run(3);
    }
    HomeVideo_Data* item(int index) {
        auto* list = app.engine->scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
        auto* row = list->getComponent<eng::RecyclingListView>()->viewForRow(0);
        return row->find(index == 0 ? "LeftItem" : "RightItem")->getComponent<HomeVideo_Data>();
    }
};

TEST_F(FolderNameInstallTest, ANameWithFoldersIsRefusedAndTheItemOffersNothing) {
    eng::UiSystemOptions headless;
    headless.render = false;
    eng::UiSystem ui(*app.engine, headless);
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    app.engine->run(2);
    const fs::path root = Const::appDataStorePath;
    eng::InputDriver in(app.engine->scene());
    for (int index : {0, 1}) {
        HomeVideo_Data* it = item(index);
        ASSERT_NE(it, nullptr);
        SCOPED_TRACE(it->video_dataZip);
        EXPECT_FALSE(it->isInstalled());
        EXPECT_FALSE(it->downloadBtn->gameObject()->activeInHierarchy());  // no "play", no "download"

        apptest::LogCapture log;
        for (int tap = 0; tap < 2; ++tap) {
            it->downloadVideoAllData();
            in.tap(eng::InputDriver::centerOf(*it->thumbnai_img->gameObject()));
            app.engine->run(30);
        }
        EXPECT_TRUE(log.lines("opening template").empty());
        EXPECT_FALSE(log.lines("names with folders").empty());
        EXPECT_FALSE(controller->downLoadVideoDataPopup->activeSelf());
    }
    EXPECT_FALSE(fs::exists(root / "00HomeData_Video/inner"));
    EXPECT_FALSE(fs::exists(root / "00HomeData_Video/evil"));
    EXPECT_FALSE(fs::exists(root / "magic/cake"));
    EXPECT_FALSE(fs::exists(root / "00HomeData_Video/cake"));  // nor a preview
    EXPECT_TRUE(controller->lyrics_path.empty());
}

TEST_F(InstallTest, OfflineATapOnANotInstalledTemplateAsksForAConnection) {
    Const::probeUrl = apptest::closedPortUrl();
    item(0)->downloadVideoAllData();
    ASSERT_TRUE(app.runUntil([] { return !platform::NativeDialog::history().empty(); }));
    EXPECT_EQ(platform::NativeDialog::history()[0].title, "No Internet Connection");
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData_Video/cake"));
}

}  // namespace
