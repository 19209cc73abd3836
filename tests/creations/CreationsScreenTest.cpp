// The creations screen and the creation player through the app's real scene, driven by taps, on
// videos made by the app's own recorder: which files are listed and in what order, thumbnails,
// the empty state and the first-visit panel, a new recording joining the list, delete (video and
// thumbnail), the shares as the run records them, and the player's time, progress and seek bar.

#include <gtest/gtest.h>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "creations/CreationsTestSupport.h"
#include "creations/PreviewVideoPlayer.h"
#include "creations/VideoCreation.h"
#include "creations/VideoDetails.h"
#include "engine/ui/Slider.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/SystemLinks.h"

using namespace creationstest;

namespace {

const std::string kScreen = "Canvas/CreatedVideoPreviewScreen";
const std::string kContent = kScreen + "/VideoList/Content";
const std::string kPlayer = kScreen + "/PreviewVideoPopup";
const std::string kShareText =
    "Get free Glimmora Video Maker on https://play.google.com/store/apps/details?id=com.glimmora.videomaker";

fs::file_time_type hoursAgo(int hours) { return fs::file_time_type::clock::now() - std::chrono::hours(hours); }

struct CreationsTest : ::testing::Test {
    apptest::AppHarness app;
    std::unique_ptr<eng::UiSystem> ui;
    // A two-second video, made before any app runs.
    const fs::path video = recordVideo("two-seconds.mp4", 2.0);

    fs::path output() const { return app.pictures / "Glimmora Video Maker"; }
    fs::path thumbnails() const { return app.dataRoot / "VideoThumbnail"; }

    void startApp() {
        app.seedHomeCategory();
        app.start(apptest::closedPortUrl());
        eng::UiSystemOptions headless;
        headless.render = false;
        ui = std::make_unique<eng::UiSystem>(*app.engine, headless);
        at("Canvas/SplashScreen").setActive(false);
        ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
    }
    void stopApp() {
        ui.reset();
        app.stop();
    }
    void TearDown() override { stopApp(); }

    eng::GameObject& at(const std::string& path) {
        eng::GameObject* o = app.engine->scene().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    void tap(const std::string& path) {
        eng::InputDriver(app.engine->scene()).tap(path);
        settle();
    }
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->runFrame();
    }
    void openCreations() {
        tap("Canvas/MainScreen/TopBar/CreationsButton");
        ASSERT_TRUE(at(kScreen).activeInHierarchy());
    }
    VideoCreation& list() { return *at(kScreen).getComponent<VideoCreation>(); }
    PreviewVideoPlayer& player() { return *at(kPlayer).getComponent<PreviewVideoPlayer>(); }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (VideoDetails* item : list().items()) names.push_back(item->gameObject()->name);
        return names;
    }
    std::string item(const std::string& name) { return kContent + "/" + name; }
    bool emptyStateShown() { return at(kScreen + "/EmptyText").activeSelf(); }
    std::vector<platform::SystemLinks::Record> shares() {
        std::vector<platform::SystemLinks::Record> out;
        for (const auto& r : platform::SystemLinks::history())
            if (r.kind == "share") out.push_back(r);
        return out;
    }
    // The red level of the frame the player shows (its texture's first pixel).
    int shownRed() {
        const auto& texture = player()._mediaPlayer->texture();
        return texture ? texture->pixels()[0] : -1;
    }
};

TEST_F(CreationsTest, ListsEveryVideoOfTheFolderNewestFirstWithTheirThumbnails) {
    // Written in another order than their names sort, some renamed by the user, and among files
    // that are no complete videos: a hidden temporary of a recording still running (this
    // process), other kinds of files, a folder.
    placeVideo(video, output() / "Glimmora_2026_05_01_09_00_00_000.mp4", hoursAgo(3));
    placeVideo(video, output() / "Glimmora_2025_12_31_23_59_59_999.mp4", hoursAgo(1));
    placeVideo(video, output() / "Glimmora_2026_06_15_18_30_05_042.mp4", hoursAgo(2));
    placeVideo(video, output() / "Holiday.mp4", hoursAgo(4));
    placeVideo(video, output() / "Anna's birthday.MP4", hoursAgo(5));
    struct NotListed {
        std::string name;
    };
    for (const NotListed& other :
         {NotListed{".Glimmora_2026_07_01_10_00_00_000.mp4.part-" + std::to_string(::getpid()) + "-1"},
          NotListed{".hidden.mp4"}, NotListed{"Glimmora_2026_07_01_10_00_00_002.mov"}, NotListed{"notes.txt"}})
        placeVideo(video, output() / other.name, hoursAgo(0));
    fs::create_directories(output() / "Glimmora_folder.mp4");

    startApp();
    openCreations();
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Glimmora_2025_12_31_23_59_59_999.mp4", "Glimmora_2026_06_15_18_30_05_042.mp4",
                                        "Glimmora_2026_05_01_09_00_00_000.mp4", "Holiday.mp4", "Anna's birthday.MP4"}));
    EXPECT_FALSE(emptyStateShown());
    EXPECT_TRUE(at(kScreen + "/FirstVisitNote").activeSelf());
    for (VideoDetails* d : list().items()) {
        EXPECT_EQ(d->fileName->text, d->gameObject()->name);
        EXPECT_EQ(d->videoPath, (output() / d->gameObject()->name).string());
    }
    // Each thumbnail is the video's frame at 1 s (frame 30 of 60), cut to the picture's shape.
    ASSERT_TRUE(app.runUntil([&] {
        for (VideoDetails* d : list().items())
            if (!d->videoThumbnail->texture) return false;
        return true;
    }));
    for (VideoDetails* d : list().items()) {
        EXPECT_NEAR(d->videoThumbnail->texture->pixels()[0], redOfFrame(30, 60), 6);
        EXPECT_NEAR(d->videoThumbnail->uvRect.width * kVideoWidth / (d->videoThumbnail->uvRect.height * kVideoHeight),
                    112.0 / 176.0, 0.01);
    }

    // Leaving and coming back lists the same items, once.
    tap(kScreen + "/TopBar/BackButton");
    openCreations();
    EXPECT_EQ(listed().size(), 5u);

    // The first-visit panel shows once after installation, not after a restart.
    stopApp();
    startApp();
    openCreations();
    EXPECT_FALSE(at(kScreen + "/FirstVisitNote").activeSelf());
    EXPECT_EQ(listed().size(), 5u);
}

TEST_F(CreationsTest, AnEmptyFolderSaysNoVideosYetUntilANewRecordingJoinsAtTheTop) {
    fs::create_directories(output());
    tooltest::writeFile(output() / "notes.txt", "not a video");
    startApp();
    openCreations();
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(emptyStateShown());
    EXPECT_NE(at(kScreen + "/EmptyText").getComponent<eng::Text>()->text.find("No videos yet."), std::string::npos);

    // The recording hands each finished video over; a path already listed stays one item.
    const fs::path first = output() / "Glimmora_2026_01_02_03_04_05_006.mp4";
    const fs::path second = output() / "Glimmora_2026_01_02_03_04_09_000.mp4";
    placeVideo(video, first, hoursAgo(0));
    list().AddFile(first.string());
    placeVideo(video, second, hoursAgo(0));
    list().AddFile(second.string());
    list().AddFile(second.string());
    EXPECT_EQ(listed(), (std::vector<std::string>{second.filename().string(), first.filename().string()}));
    EXPECT_FALSE(emptyStateShown());
}

TEST_F(CreationsTest, DeleteRemovesTheVideoAndItsThumbnailAndTheLastOneBringsBackTheEmptyState) {
    const std::vector<std::string> names{"Glimmora_2026_02_01_10_00_00_000.mp4", "Glimmora_2026_02_02_10_00_00_000.mp4",
                                         "Glimmora_2026_02_03_10_00_00_000.mp4"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        placeVideo(video, output() / names[i], hoursAgo(static_cast<int>(names.size() - i)));
        tooltest::writeFile(thumbnails() / (names[i].substr(0, names[i].size() - 4) + ".jpg"), "jpeg");
    }
    startApp();
    openCreations();
    ASSERT_EQ(listed(), (std::vector<std::string>{names[2], names[1], names[0]}));

    tap(item(names[1]) + "/Card/DeleteButton");
    EXPECT_FALSE(fs::exists(output() / names[1]));
    EXPECT_FALSE(fs::exists(thumbnails() / "Glimmora_2026_02_02_10_00_00_000.jpg"));
    EXPECT_EQ(listed(), (std::vector<std::string>{names[2], names[0]}));
    EXPECT_TRUE(fs::exists(output() / names[0]));
    EXPECT_TRUE(fs::exists(thumbnails() / "Glimmora_2026_02_01_10_00_00_000.jpg"));
    // The items close up: the second now sits where the deleted one was.
    app.engine->runFrame();
    EXPECT_EQ(at(item(names[0])).getComponent<eng::RectTransform>()->anchoredPosition.y, -220);

    // A video already gone from the folder is no error: its item goes all the same.
    fs::remove(output() / names[2]);
    tap(item(names[2]) + "/Card/DeleteButton");
    tap(item(names[0]) + "/Card/DeleteButton");
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(emptyStateShown());
    EXPECT_FALSE(fs::exists(thumbnails() / "Glimmora_2026_02_03_10_00_00_000.jpg"));
}

TEST_F(CreationsTest, SharesAreRecordedWithTheShareTextAndNeverLaunchedHeadless) {
    const std::string name = "Glimmora_2026_03_01_10_00_00_000.mp4";
    placeVideo(video, output() / name, hoursAgo(1));
    startApp();
    openCreations();
    tap(item(name) + "/Card/ShareButton");
    tap(kScreen + "/TopBar/ShareAppButton");
    const auto recorded = shares();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].detail, "subject: \ntext: " + kShareText + "\nfile: " + (output() / name).string());
    EXPECT_EQ(recorded[1].detail, "subject: Share\ntext: " + kShareText + "\nfile: ");
    for (const auto& r : recorded) EXPECT_EQ(r.outcome, "recorded");
}

TEST_F(CreationsTest, ThePlayerShowsTimeAndProgressSeeksByDraggingAndPlaysAgainFromTheStart) {
    const std::string name = "Glimmora_2026_04_01_10_00_00_000.mp4";
    placeVideo(video, output() / name, hoursAgo(1));
    startApp();
    openCreations();
    tap(item(name) + "/Card/PlayButton");
    ASSERT_TRUE(at(kPlayer).activeInHierarchy());
    EXPECT_EQ(player().sharingUrl, (output() / name).string());
    eng::MediaPlayer& media = *player()._mediaPlayer;
    eng::Slider& seek = *player()._videoSeekSlider;
    const eng::Text& time = *player().currentTimer;

    ASSERT_TRUE(app.runUntil([&] { return media.currentTimeMs() >= 1000; }));
    app.engine->runFrame();
    EXPECT_FALSE(at(kPlayer + "/Video/PlayButton").activeSelf());
    EXPECT_EQ(time.text, "00:01 / 00:02");
    EXPECT_NEAR(seek.value, media.currentTimeMs() / media.durationMs(), 0.02);
    EXPECT_NEAR(shownRed(), 255.0 * media.currentTimeMs() / 1000 * kFps / 59, 12);

    // A drag on the seek bar to its first quarter: paused while held, playing again after.
    eng::InputDriver in(app.engine->scene());
    const auto* bar = at(kPlayer + "/Controls/SeekBar").getComponent<eng::RectTransform>();
    const eng::Vec2 centre = eng::InputDriver::centerOf(at(kPlayer + "/Controls/SeekBar"));
    const float width = bar->size().x;
    in.drag({centre.x + width * 0.3f, centre.y}, {centre.x - width * 0.25f, centre.y}, 6);
    bool pausedWhileHeld = true;
    while (eng::InputDriver::framesQueued() > 1) {
        app.engine->runFrame();
        pausedWhileHeld = pausedWhileHeld && !media.isPlaying();
    }
    EXPECT_TRUE(pausedWhileHeld);
    settle();
    EXPECT_TRUE(media.isPlaying());
    EXPECT_NEAR(media.currentTimeMs(), 500, 60);
    ASSERT_TRUE(app.runUntil([&] { return std::abs(shownRed() - 255.0 * 0.55) < 20; }));

    // At the end the play button returns and the time stays at the end.
    ASSERT_TRUE(app.runUntil([&] { return media.isFinished(); }));
    app.engine->runFrame();
    EXPECT_TRUE(at(kPlayer + "/Video/PlayButton").activeSelf());
    EXPECT_FALSE(player().isPlay);
    EXPECT_EQ(time.text, "00:02 / 00:02");
    // Dragging while not playing leaves it stopped.
    in.drag({centre.x, centre.y}, {centre.x - width * 0.2f, centre.y}, 4);
    settle();
    EXPECT_FALSE(media.isPlaying());

    // Play starts again from the first frame.
    tap(kPlayer + "/Video/PlayButton");
    EXPECT_TRUE(media.isPlaying());
    EXPECT_LT(media.currentTimeMs(), 200);
    ASSERT_TRUE(app.runUntil([&] { return shownRed() >= 0 && shownRed() < 40; }));
    EXPECT_FALSE(at(kPlayer + "/Video/PlayButton").activeSelf());

    // Share stops playback and shares the file; back closes the media.
    tap(kPlayer + "/Actions/ShareButton");
    EXPECT_FALSE(media.isPlaying());
    EXPECT_TRUE(at(kPlayer + "/Video/PlayButton").activeSelf());
    ASSERT_EQ(shares().size(), 1u);
    EXPECT_NE(shares()[0].detail.find("file: " + (output() / name).string()), std::string::npos);
    tap(kPlayer + "/CloseButton");
    EXPECT_FALSE(at(kPlayer).activeSelf());
    EXPECT_FALSE(media.hasMedia());
    EXPECT_EQ(media.mediaPath, "");
}

TEST_F(CreationsTest, DeletingFromThePlayerRemovesTheVideoAndLeavesTheScreen) {
    const std::string name = "Glimmora_2026_04_02_10_00_00_000.mp4";
    placeVideo(video, output() / name, hoursAgo(1));
    tooltest::writeFile(thumbnails() / "Glimmora_2026_04_02_10_00_00_000.jpg", "jpeg");
    startApp();
    openCreations();
    tap(item(name) + "/Card/PlayButton");
    ASSERT_TRUE(app.runUntil([&] { return player()._mediaPlayer->currentTimeMs() > 100; }));
    tap(kPlayer + "/Actions/DeleteButton");
    EXPECT_FALSE(at(kPlayer).activeSelf());
    EXPECT_FALSE(fs::exists(output() / name));
    EXPECT_FALSE(fs::exists(thumbnails() / "Glimmora_2026_04_02_10_00_00_000.jpg"));
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(emptyStateShown());
}

TEST(CreationPlayerClock, MinutesAndSecondsOfTwoDigitsEach) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c :
         {Case{0, "00:00"}, Case{0.99, "00:00"}, Case{15, "00:15"}, Case{30, "00:30"}, Case{59.9, "00:59"},
          Case{75, "01:15"}, Case{125, "02:05"}, Case{3600, "60:00"}, Case{-1, "00:00"}})
        EXPECT_EQ(PreviewVideoPlayer::clockText(c.seconds), c.text) << c.seconds;
}

}  // namespace
