// Start-up of the main controller on the app's real scene: folders, data root, stored name,
// connectivity test against real local servers, the no-connection dialog and its "Retry".

#include <gtest/gtest.h>

#include <fstream>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/HomeVideo_Data.h"
#include "engine/Assets.h"
#include "engine/ui/Button.h"
#include "engine/Screen.h"
#include "music/AudioManager.h"
#include "music/Audio_Data.h"
#include "tools/ContentServer.h"

using namespace apptest;

namespace {

std::string folderOf(const std::string& createdLine) { return createdLine.substr(std::string("created ").size()); }

// A content site that is up: a probe page and an (empty) home category catalog, so that an online
// start runs the catalog chain to its end without losing the home screen.
struct UpSite {
    tooltest::ScratchDir dir;
    tools::ContentServer server{[this] {
        tooltest::writeFile(dir.path() / "index.html", "<html>up</html>");
        tooltest::writeFile(dir.path() / "uploads/json/homecategory.json", R"({"HOME_CATEGORY": []})");
        return tools::ContentServer::Options{dir.path(), "127.0.0.1", 0};
    }()};
    UpSite() { server.start(); }
};

struct StartupTest : ::testing::Test {
    AppHarness app;
};

TEST_F(StartupTest, FreshStartCreatesTheOutputFolderThenTheTwelveFoldersInOrder) {
    LogCapture log;
    app.start(closedPortUrl());
    std::vector<std::string> expected{(app.pictures / "Glimmora Video Maker").string() + "/"};
    for (auto& f : FetchServerData::startupFolders()) expected.push_back(app.dataRoot.string() + f);
    std::vector<std::string> created;
    for (auto& line : log.lines("created ")) created.push_back(folderOf(line));
    EXPECT_EQ(created, expected);
    for (auto& f : expected) EXPECT_TRUE(fs::is_directory(f)) << f;
    EXPECT_EQ(Const::appDataStorePath, app.dataRoot.string());
    EXPECT_EQ(eng::Screen::sleepTimeout(), eng::Screen::NeverSleep);
    ASSERT_TRUE(FetchServerData::_instance);
    EXPECT_EQ(FetchServerData::_instance->gameObject()->name, "FetchServerData");
}

TEST_F(StartupTest, SecondStartCreatesNothingKeepsTheRootAndForgetsTheTypedName) {
    app.start(closedPortUrl());
    eng::StoredSettings::setString("EnterName", "Ada");
    app.stop();

    LogCapture log;
    app.start(closedPortUrl());
    EXPECT_TRUE(log.lines("created ").empty());
    EXPECT_EQ(Const::appDataStorePath, app.dataRoot.string());
    EXPECT_EQ(eng::StoredSettings::getString("EnterName"), "Name");
}

TEST_F(StartupTest, UnusablePrivateFolderFallsBackToThePersistentDataFolder) {
    tooltest::writeFile(app.scratch.path() / "plain-file", "x");
    app.dataRoot = app.scratch.path() / "plain-file" / "data";  // cannot be made under a file
    LogCapture log;
    app.start(closedPortUrl());
    EXPECT_EQ(Const::appDataStorePath, fs::absolute(app.persistent).string());
    for (auto& f : FetchServerData::startupFolders()) EXPECT_TRUE(fs::is_directory(Const::appDataStorePath + f)) << f;
    EXPECT_EQ(log.lines("using the persistent-data folder").size(), 1u);
}

TEST_F(StartupTest, ConnectivityTestAgainstRealServers) {
    UpSite site;
    tools::ContentServer& up = site.server;
    StatusServer failing(500);
    struct Case {
        std::string name, probe;
        bool online;
    } cases[] = {{"answers 200", up.baseUrl(), true},
                 {"answers 500", failing.url(), false},
                 {"nothing listens", closedPortUrl(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.seedHomeCategory();  // the home screen builds without asking for a connection
        apptest::LogCapture log;
        app.start(c.probe, up.baseUrl());
        eng::Ref<HomeContent_Cat_Button_Handler> home = HomeContent_Cat_Button_Handler::_instance;
        eng::Ref<AudioManager> music = AudioManager::_instance;
        ASSERT_TRUE(home && music);
        // Offline the lists build from the caches at once; online at the end of the catalog chain
        // (the server has only the category catalog; the other steps fail and go on).
        ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0; }));
        app.engine->run(3);
        EXPECT_EQ(FetchServerData::isInternetAvailable, c.online);
        EXPECT_EQ(home->setButtonsCalls(), 1);
        EXPECT_EQ(music->downLoadAudioJSONCalls(), 1);
        EXPECT_EQ(log.lines("catalog chain done").size(), c.online ? 1u : 0u);
        app.stop();
    }
}

TEST_F(StartupTest, ItemConnectivityTestsLeaveTheControllerFlagAlone) {
    UpSite site;
    tools::ContentServer& up = site.server;
    app.start(up.baseUrl(), up.baseUrl());
    // Online: the catalog chain runs to its end and the home screen builds.
    ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
    ASSERT_TRUE(FetchServerData::isInternetAvailable);

    Const::probeUrl = closedPortUrl();  // the network goes away
    auto* holder = app.engine->scene().createObject("items");
    auto* video = holder->addComponent<HomeVideo_Data>();
    auto* manager = holder->addComponent<AudioManager>();
    auto* track = holder->addComponent<Audio_Data>();
    std::vector<int> answers;  // 1 online, 0 offline, per callback
    auto note = [&](bool online) { answers.push_back(online ? 1 : 0); };
    video->startRoutine(video->checkInternetConnection(note));
    manager->startRoutine(manager->checkInternetConnection(note));
    track->startRoutine(track->checkInternetConnection(note));
    ASSERT_TRUE(app.runUntil([&] { return answers.size() == 3; }));
    app.engine->run(3);
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(FetchServerData::isInternetAvailable);
    app.stop();  // closes the client's idle connection before the server stops
}

TEST_F(StartupTest, OfflineFirstRunAsksForAConnectionAndRetryReloadsTheScene) {
    // No cached home category catalog: the home catalog says so and opens the dialog.
    app.start(closedPortUrl());
    eng::Ref<FetchServerData> first = FetchServerData::_instance;
    const std::string root = Const::appDataStorePath;
    ASSERT_TRUE(app.runUntil([] { return !platform::NativeDialog::history().empty(); }));
    const auto dialog = platform::NativeDialog::history()[0];
    EXPECT_EQ(dialog.title, "No Internet Connection");
    EXPECT_EQ(dialog.message, "No Internet connection. Make sure Wi-Fi or cellular data is turned on then try again");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Retry"}));
    ASSERT_FALSE(platform::Toast::history().empty());
    EXPECT_EQ(platform::Toast::history()[0].text, "Something Went Wrong. Please Try Again...");

    platform::NativeDialog::queueAnswer("Retry");
    ASSERT_TRUE(app.runUntil([&] { return app.engine->sceneLoadCount() == 2; }));  // answered, then reloaded
    EXPECT_FALSE(first);
    ASSERT_TRUE(FetchServerData::_instance);
    EXPECT_EQ(Const::appDataStorePath, root);
    // The new start meets the missing connection anew and asks again.
    ASSERT_TRUE(app.runUntil([] { return platform::NativeDialog::history().size() >= 2; }));
    EXPECT_FALSE(FetchServerData::isInternetAvailable);
}

// A server that accepts the connection and then sends nothing, or next to nothing. The HTTP
// client's low-speed limit and the probe's time-out (both shortened here) end such requests, and
// the app goes the way it goes when nothing listens: offline from the caches, or the
// no-connection dialog; a catalog that never comes is a failed step of the chain.
TEST_F(StartupTest, ServerThatNeverAnswersEndsInTheOfflinePath) {
    enum class Stall { ProbeHeld, ProbeTrickles, CatalogHeld };
    struct Case {
        const char* name;
        Stall stall;
        bool cached;
        std::chrono::milliseconds probeTimeout;
        const char* endedBy;  // in the log line of the request that was cut off
    } cases[] = {
        {"probe held, catalogs cached", Stall::ProbeHeld, true, std::chrono::minutes(10), "too slow"},
        {"probe held, nothing cached", Stall::ProbeHeld, false, std::chrono::minutes(10), "too slow"},
        {"probe trickles above the low-speed limit", Stall::ProbeTrickles, true, std::chrono::seconds(1), "timed out"},
        {"home content catalog held", Stall::CatalogHeld, true, std::chrono::minutes(10), "too slow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpSite site;
        tooltest::writeFile(site.dir.path() / "index.html", std::string(1 << 20, 'x'));
        if (c.stall == Stall::ProbeHeld) site.server.setHold(tools::ContentServer::HoldFault{"^/$"});
        if (c.stall == Stall::ProbeTrickles) site.server.setBytesPerSecond(64);
        if (c.stall == Stall::CatalogHeld) site.server.setHold(tools::ContentServer::HoldFault{"homecontents\\.json"});
        platform::HttpClient::Limits limits;
        limits.lowSpeedTime = std::chrono::seconds(1);
        // The trickling probe stays above the low-speed limit: only the probe's own limit ends it.
        limits.lowSpeedBytesPerSecond = 16;
        limits.probeTimeout = c.probeTimeout;
        app.httpLimits = limits;
        if (c.cached) app.seedHomeCategory();

        LogCapture log;
        app.start(site.server.baseUrl(), site.server.baseUrl());
        eng::Ref<HomeContent_Cat_Button_Handler> home = HomeContent_Cat_Button_Handler::_instance;
        ASSERT_TRUE(home);
        const bool online = c.stall == Stall::CatalogHeld;
        constexpr int kFrames = 60'000;  // a bound, not a measure: the limits end it in seconds
        if (c.cached) {
            ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0; }, kFrames));
        } else {
            ASSERT_TRUE(app.runUntil([] { return !platform::NativeDialog::history().empty(); }, kFrames));
            EXPECT_EQ(platform::NativeDialog::history()[0].title, "No Internet Connection");
        }
        EXPECT_EQ(FetchServerData::isInternetAvailable, online);
        EXPECT_EQ(log.lines("catalog chain done").size(), online ? 1u : 0u);
        const auto cutOff = log.lines(online ? "homecontents.json failed" : "connectivity test: offline");
        ASSERT_FALSE(cutOff.empty());
        for (const auto& line : cutOff) EXPECT_NE(line.find(c.endedBy), std::string::npos) << line;
        app.stop();
        fs::remove_all(app.dataRoot);
    }
}

TEST_F(StartupTest, ExitPopupConfirmQuitsAndLowMemoryReleasesAssets) {
    app.start(closedPortUrl());
    const int unloads = eng::Assets::unloadCount();
    app.engine->signalLowMemory();
    EXPECT_EQ(eng::Assets::unloadCount(), unloads + 1);

    auto* exitPopup = FetchServerData::_instance->exitPopup.get();
    ASSERT_NE(exitPopup, nullptr);
    exitPopup->setActive(true);
    exitPopup->find("YesButton")->getComponent<eng::Button>()->click();
    EXPECT_TRUE(app.engine->quitRequested());
    EXPECT_EQ(app.engine->run(0), 0);

    app.stop();  // a destroyed controller no longer hears the signal
    app.start(closedPortUrl());
    const int before = eng::Assets::unloadCount();
    app.engine->signalLowMemory();
    EXPECT_EQ(eng::Assets::unloadCount(), before + 1);
}

TEST(ConstTest, AddressesAreThePlainConcatenationOfBaseAndPath) {
    ConstSettings s;
    s.serverUrl = "http://content.test/";
    s.fontServerUrl = "http://fonts.test/";
    Const::configure(s);
    EXPECT_EQ(Const::home_cat_icon_apiLink, "http://content.test//images/thumbs/home_category_thumb/");
    EXPECT_EQ(Const::home_video_thumbanail, "http://content.test/images/home_contents/");
    EXPECT_EQ(Const::lyrics_image_path, "http://content.test//images/lyrics_contents/");
    EXPECT_EQ(Const::magic_effect_category_icon_path, "http://content.test//images/magic_category/");
    EXPECT_EQ(Const::home_content_data_json, "http://content.test/uploads/json/homecontents.json");
    EXPECT_EQ(Const::font_effect_data_json, "http://fonts.test/uploads/json/fontcontents.json");
    EXPECT_EQ(Const::fonts_package_path, "http://fonts.test/uploads/android/font_contents/");
    EXPECT_EQ(Const::categoryApp, "Birthday");
    EXPECT_EQ(Const::video_data_allJson, "system_log.json");
    Const::configure(ConstSettings{});
}

}  // namespace
