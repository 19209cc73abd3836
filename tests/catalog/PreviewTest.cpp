// A template's preview through the real scene against the real content server, as a person uses
// it: a tap on a thumbnail opens the preview screen, whose loading overlay (with the buffering
// line) stays until the video's first frame; its close control abandons a download in flight;
// and a template installed under its preview's name shows a toast instead of loading for ever.

#include <nlohmann/json.hpp>

#include "catalog/HomeVideo_Data.h"
#include "content/ContentTestSupport.h"
#include "content/CryptoHelper.h"
#include "creations/VideoPreviewScreen.h"
#include "editor/EditorTestSupport.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/VideoTestSupport.h"
#include "ui/UiTestSupport.h"

using namespace contenttest;

namespace {

const std::string kPreviews = "uploads/previewvideo/home_contents/";
const std::string kScreen = "Canvas/VideoPreviewBG";
const std::string kOverlay = kScreen + "/PreviewCard/VideoFrame/Buffering";
const std::string kClose = kScreen + "/PreviewCard/VideoFrame/CloseButton";

// Two templates, "T cake" and "T pie", each with its own preview video and package.
struct PreviewTest : ContentTest {
    // A template package and its asset package that install whole: a manifest naming a decodable
    // song, and an asset package holding the object of its name.
    void putInstallable(const std::string& name) {
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        const nlohmann::json manifest{
            {"MUSIC_CONTENT", {{{"music_json_file", enc("lyrics.txt")}, {"music_mp3_file", enc("song.mp3")}}}}};
        mediatest::makeToneMp3(site.path() / "tone.mp3", 440, 1, 44100, 2);
        writeZip(site.path() / "uploads/music/music_contents" / (name + ".zip"),
                 {{"system_log.json", manifest.dump()}, {"song.mp3", readFile(site.path() / "tone.mp3")}});
        editortest::TestTemplate object;
        object.asset = name;
        fs::create_directories(site.path() / "uploads/android/magic_contents");
        packagetest::writeZip(site.path() / "uploads/android/magic_contents" / name,
                              editortest::templatePackage(object));
    }
    std::unique_ptr<eng::UiSystem> ui;
    VideoPreviewScreen* screen = nullptr;
    const std::string cakeVideo = readFile(videotest::silentVideo());
    const std::string pieVideo = readFile(videotest::videoWithSound());

    void SetUp() override {
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        nlohmann::json records = nlohmann::json::array();
        for (std::string asset : {"cake", "pie"})
            records.push_back({{"category", enc("Birthday")},
                               {"image", enc("")},
                               {"name", enc("T " + asset)},
                               {"audio", enc(asset + ".zip")},
                               {"android_asset", enc(asset)},
                               {"android_crc", enc("1")}});
        tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json",
                            CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                               keys.homeContent_json_DecriptPass));
        ContentTest::SetUp();
        Const::probeUrl = base;  // the network is up from now on
        put(kPreviews + "cake", cakeVideo);
        put(kPreviews + "pie", pieVideo);
        eng::UiSystemOptions headless;
        headless.render = false;
        ui = std::make_unique<eng::UiSystem>(*app.engine, headless);
        app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
        app.engine->run(2);
        screen = app.engine->scene().find(kScreen)->getComponent<VideoPreviewScreen>();
    }
    void TearDown() override {
        ui.reset();
        ContentTest::TearDown();
    }

    eng::GameObject& at(const std::string& path) { return *app.engine->scene().find(path); }
    HomeVideo_Data* item(int index) {
        auto* list = app.engine->scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
        auto* row = list->getComponent<eng::RecyclingListView>()->viewForRow(0);
        return row->find(index == 0 ? "LeftItem" : "RightItem")->getComponent<HomeVideo_Data>();
    }
    void tap(const eng::GameObject& object) {
        eng::InputDriver in(app.engine->scene());
        in.tap(eng::InputDriver::centerOf(object));
        settle();
    }
    // A tap on a thumbnail; the screen opens once the connectivity test has answered.
    void tapThumbnail(int index) {
        tap(*item(index)->thumbnai_img->gameObject());
        ASSERT_TRUE(app.runUntil([&] { return at(kScreen).activeSelf(); }));
    }
    void tapClose() { tap(at(kClose)); }
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->runFrame();
    }
    std::string previewFile(const std::string& asset) const {
        return Const::appDataStorePath + "/00HomeData_Video/" + asset;
    }
    bool overlayShown() { return at(kOverlay).activeInHierarchy(); }
    const std::string& progressLine() { return at(kOverlay + "/Progress").getComponent<eng::Text>()->text; }
    // The preview of `asset` on screen: its file in the player and its first frame shown.
    bool playing(const std::string& asset) {
        return screen->mediaPlayer->mediaPath == previewFile(asset) && screen->mediaPlayer->texture() != nullptr &&
               !overlayShown();
    }
};

TEST_F(PreviewTest, ClosingThePreviewWhileItDownloadsDropsItAndTheNextPreviewPlaysItsOwnVideo) {
    apptest::LogCapture log;
    server->setHold(tools::ContentServer::HoldFault{"home_contents/cake$", std::nullopt});
    tapThumbnail(0);
    ASSERT_TRUE(app.runUntil([&] { return server->heldCount() >= 1; }));
    app.engine->run(3);
    EXPECT_TRUE(overlayShown());
    tapClose();
    EXPECT_FALSE(at(kScreen).activeSelf());
    server->releaseAll();
    server->setHold(std::nullopt);
    ASSERT_TRUE(
        app.runUntil([&] { return !controller->downloads._dhVideo && leftovers(Const::appDataStorePath).empty(); }));
    app.engine->run(30);
    EXPECT_FALSE(fs::exists(previewFile("cake")));
    EXPECT_TRUE(log.lines("preview video ready").empty());
    EXPECT_EQ(screen->mediaPlayer->mediaPath, "");

    tapThumbnail(1);
    ASSERT_TRUE(app.runUntil([&] { return playing("pie"); }));
    EXPECT_EQ(screen->templateTitle->text, "T pie");
    EXPECT_EQ(readFile(previewFile("pie")), pieVideo);
    EXPECT_FALSE(fs::exists(previewFile("cake")));
    ASSERT_EQ(log.lines("preview video ready").size(), 1u);
    EXPECT_NE(log.lines("preview video ready")[0].find(previewFile("pie")), std::string::npos);
}

TEST_F(PreviewTest, EveryPreviewShowsTheLoadingOverlayUntilItsFirstFrameAndTheBufferingLineWhileItDownloads) {
    // The cake's video stops half way until released, so the buffering line can be read.
    server->setHold(tools::ContentServer::HoldFault{"home_contents/cake$", cakeVideo.size() / 2});
    tapThumbnail(0);
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(app.runUntil([&] { return progressLine().find("Buffering... 50") == 0; })) << progressLine();
    EXPECT_TRUE(overlayShown());
    server->releaseAll();
    server->setHold(std::nullopt);
    ASSERT_TRUE(app.runUntil([&] { return playing("cake"); }));
    tapClose();

    struct Round {
        int item;
        const char* asset;
        bool downloads;
    };
    for (const Round r : {Round{1, "pie", true}, Round{0, "cake", false}}) {
        SCOPED_TRACE(r.asset);
        tapThumbnail(r.item);
        EXPECT_TRUE(overlayShown());
        EXPECT_EQ(screen->templateTitle->text, std::string("T ") + r.asset);
        bool sawBuffering = false;
        ASSERT_TRUE(app.runUntil([&] {
            sawBuffering = sawBuffering || progressLine().find("Buffering... ") == 0;
            EXPECT_TRUE(playing(r.asset) || overlayShown());
            return playing(r.asset);
        }));
        // A cached preview has no download to show, and no line left from an earlier one.
        EXPECT_EQ(sawBuffering, r.downloads);
        tapClose();
    }
}

TEST_F(PreviewTest, ATemplateInstalledWhereItsPreviewWasShowsAToastInsteadOfLoadingForEver) {
    // The catalog names the "cake" package after its preview: installing it puts the template
    // folder where the preview video was.
    putInstallable("cake");
    tapThumbnail(0);
    ASSERT_TRUE(app.runUntil([&] { return playing("cake"); }));
    tapClose();
    HomeVideo_Data* cake = item(0);
    tap(*cake->downloadBtn->gameObject());
    ASSERT_TRUE(app.runUntil([&] { return cake->downloadBtn->sprite == cake->playBtn; }));
    ASSERT_TRUE(fs::is_directory(previewFile("cake")));

    const std::size_t toasts = platform::Toast::history().size();
    tap(*cake->thumbnai_img->gameObject());
    app.engine->run(30);
    ASSERT_EQ(platform::Toast::history().size(), toasts + 1);
    EXPECT_EQ(platform::Toast::history().back().text, HomeVideo_Data::kPreviewNotAvailable);
    EXPECT_FALSE(at(kScreen).activeSelf());
    EXPECT_TRUE(fs::is_directory(previewFile("cake")));  // the installed template stays as it is
}

}  // namespace

namespace {

const std::string kCard = kScreen + "/PreviewCard";

TEST_F(PreviewTest, ThePreviewLeavesTheVideoFreePlaysAgainAtItsEndAndInstallsItsTemplate) {
    ui.reset();
    eng::UiSystemOptions drawn;
    drawn.render = true;
    ui = std::make_unique<eng::UiSystem>(*app.engine, drawn);
    tapThumbnail(1);
    ASSERT_TRUE(app.runUntil([&] { return playing("pie"); }));
    auto& controls = *at(kCard + "/VideoFrame/ControlPanel").getComponent<eng::CanvasGroup>();
    ASSERT_TRUE(app.runUntil([&] { return controls.alpha >= 1; }));

    // The controls lie below the video, whose lower part (where a template's lyric line runs)
    // is drawn the same with them shown or not.
    const auto video = eng::RectTransform::of(&at(kCard + "/VideoFrame/PreviewVideo"))->worldCorners();
    EXPECT_LE(eng::RectTransform::of(&at(kCard + "/VideoFrame/ControlPanel"))->worldCorners()[2].y, video[0].y);
    screen->pauseVideo();
    app.engine->run(2);
    const auto lowerPart = [&] {
        app.engine->runFrame();
        const uitest::Frame f = uitest::readFrame(*ui);
        std::vector<uitest::Rgba> px;
        for (int y = static_cast<int>(video[0].y) + 2; y < static_cast<int>(video[0].y + (video[2].y - video[0].y) / 4);
             y += 3)
            for (int x = static_cast<int>(video[0].x) + 2; x < static_cast<int>(video[2].x) - 2; x += 3)
                px.push_back(f.at(x, y));
        return px;
    };
    const auto withControls = lowerPart();
    controls.alpha = 0;
    screen->setupVideoControlPanel();  // the fader off, so that the panel stays hidden
    EXPECT_EQ(lowerPart(), withControls);

    // Not installed: the template button offers to install it.
    auto& action = *at(kCard + "/TemplateButton/Text").getComponent<eng::Text>();
    EXPECT_EQ(action.text, VideoPreviewScreen::kInstallTemplate);
    EXPECT_GT(uitest::drawnTextPixels(*app.engine, *ui, action), 40);

    // At its end the video offers to play again, and does so from its start.
    screen->playVideo();
    ASSERT_TRUE(app.runUntil([&] { return screen->mediaPlayer->isFinished(); }));
    app.engine->run(2);
    ASSERT_TRUE(at(kCard + "/VideoFrame/ReplayButton").activeInHierarchy());
    EXPECT_GT(uitest::drawnTextPixels(*app.engine, *ui,
                                      *at(kCard + "/VideoFrame/ReplayButton/Text").getComponent<eng::Text>()),
              40);
    tap(at(kCard + "/VideoFrame/ReplayButton"));
    app.engine->run(5);
    EXPECT_TRUE(screen->mediaPlayer->isPlaying());
    EXPECT_LT(screen->mediaPlayer->currentTimeMs(), 1000);
    EXPECT_FALSE(at(kCard + "/VideoFrame/ReplayButton").activeSelf());

    // The template button closes the preview and installs the template.
    putInstallable("pie");
    tap(at(kCard + "/TemplateButton"));
    EXPECT_FALSE(at(kScreen).activeSelf());
    HomeVideo_Data* pie = item(1);
    ASSERT_TRUE(app.runUntil([&] { return pie->downloadBtn->sprite == pie->playBtn; }));
    EXPECT_TRUE(pie->isInstalled());
}

}  // namespace
