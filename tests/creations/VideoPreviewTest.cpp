// The template preview screen and its control panel in a headless engine with a real video:
// loading screen and panel on the player's events, the panel's hide timer, the times, the seek
// bar and the decoded range.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "creations/VideoPreviewControl.h"
#include "creations/VideoPreviewScreen.h"
#include "engine/Time.h"  // before the support header, which uses it
#include "engine/EngineTestSupport.h"
#include "platform/VideoTestSupport.h"

namespace {

constexpr int kFramesPerSecond = 30;

// The preview screen as the scene lays it out: a loading overlay, the video area with the
// player, the control panel (canvas group, seek bar, times, decoded range) and its buttons.
struct PreviewScene {
    std::unique_ptr<eng::Engine> engine = testsupport::makeEngine();
    eng::Scene& scene = engine->scene();
    eng::GameObject* root = scene.createObject("VideoPreviewBG");
    eng::GameObject* loading = scene.createObject("Loading", root);
    eng::GameObject* videoArea = scene.createObject("VideoArea", root);
    eng::GameObject* panel = scene.createObject("ControlPanel", root);
    eng::GameObject* playBtn = scene.createObject("PlayButton", panel);
    eng::GameObject* pauseBtn = scene.createObject("PauseButton", panel);
    eng::GameObject* buffered = scene.createObject("Buffered", panel);
    eng::MediaPlayer* player = nullptr;
    eng::CanvasGroup* group = nullptr;
    eng::Slider* slider = nullptr;
    eng::Text *startText = nullptr, *endText = nullptr;
    eng::Image* bufferedImage = nullptr;
    VideoPreviewScreen* screen = nullptr;
    VideoPreviewControl* control = nullptr;
    eng::Subscription seeking;

    PreviewScene() {
        videoArea->addComponent<eng::RawImage>();
        player = videoArea->addComponent<eng::MediaPlayer>();
        screen = root->addComponent<VideoPreviewScreen>();
        screen->mediaPlayer = eng::Ref<eng::MediaPlayer>(player);
        screen->loadingScreen = eng::Ref<eng::GameObject>(loading);
        screen->mediaPlayerScreen = eng::Ref<eng::GameObject>(videoArea);
        screen->previewControlScreen = eng::Ref<eng::GameObject>(panel);
        screen->playBtn = eng::Ref<eng::GameObject>(playBtn);
        screen->pauseBtn = eng::Ref<eng::GameObject>(pauseBtn);
        group = panel->addComponent<eng::CanvasGroup>();
        group->alpha = 0;
        screen->panelGroup = eng::Ref<eng::CanvasGroup>(group);
        videoArea->setActive(false);
        panel->setActive(false);
        slider = scene.createObject("Seek", panel)->addComponent<eng::Slider>();
        startText = scene.createObject("Start", panel)->addComponent<eng::Text>();
        endText = scene.createObject("End", panel)->addComponent<eng::Text>();
        buffered->addComponent<eng::RectTransform>();
        bufferedImage = buffered->addComponent<eng::Image>();
        // The control panel is made while the screen exists, so it finds the player there.
        control = root->addComponent<VideoPreviewControl>();
        control->videoSeekSlider = eng::Ref<eng::Slider>(slider);
        control->startTime = eng::Ref<eng::Text>(startText);
        control->endTime = eng::Ref<eng::Text>(endText);
        control->bufferedSliderRect = eng::Ref<eng::RectTransform>(buffered->getComponent<eng::RectTransform>());
        control->canvasGroup = eng::Ref<eng::CanvasGroup>(group);
        // Re-enable, as a scene load would with the fields set: the listener and the range image.
        control->setEnabled(false);
        control->setEnabled(true);
        seeking = slider->onValueChanged.addListener([this](float) { control->OnVideoSeekSlider(); });
    }

    void runSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * kFramesPerSecond + 0.5); ++i) engine->runFrame();
    }
    bool runUntil(const std::function<bool()>& done) {
        // A safety bound only: on a loaded machine the decoder may lag for seconds.
        for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !done() && std::chrono::steady_clock::now() < giveUp;) {
            engine->runFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));  // lets the decoder run
        }
        return done();
    }
    void startPreview(const std::filesystem::path& file) {
        player->mediaPath = file.string();
        screen->setupVideoPlayer();
    }
};

TEST(VideoPreviewScreen, ComponentsFindEachOther) {
    PreviewScene s;
    EXPECT_EQ(VideoPreviewScreen::instance(), s.screen);
    EXPECT_EQ(VideoPreviewControl::instance(), s.control);
    EXPECT_EQ(s.control->mediaPlayer.get(), s.player);
}

TEST(VideoPreviewScreen, LoadingScreenStaysUntilTheFirstFrameThenThePanelShowsAndTheEndShowsPlay) {
    PreviewScene s;
    s.startPreview(videotest::silentVideo());
    EXPECT_TRUE(s.videoArea->activeSelf());
    EXPECT_TRUE(s.panel->activeSelf());
    EXPECT_TRUE(s.loading->activeSelf());

    ASSERT_TRUE(s.runUntil([&] { return s.player->texture() != nullptr; }));
    EXPECT_FALSE(s.loading->activeSelf());
    EXPECT_EQ(s.screen->panelState(), VideoPreviewScreen::kFadeInState);
    EXPECT_TRUE(s.pauseBtn->activeSelf());
    EXPECT_FALSE(s.playBtn->activeSelf());

    ASSERT_TRUE(s.runUntil([&] { return s.player->isFinished(); }));
    EXPECT_TRUE(s.playBtn->activeSelf());
    EXPECT_FALSE(s.pauseBtn->activeSelf());
    EXPECT_EQ(s.screen->panelState(), VideoPreviewScreen::kFadeInState);
    // The panel shows the end: 2 s of 2 s.
    s.engine->runFrame();
    EXPECT_EQ(s.startText->text, "0:02");
    EXPECT_EQ(s.endText->text, "0:02");
    EXPECT_EQ(s.slider->value, 1);
}

TEST(VideoPreviewScreen, AVideoThatCannotBeOpenedKeepsTheLoadingScreen) {
    PreviewScene s;
    s.startPreview(videotest::writeFile("broken-preview.mp4", "no video in here"));
    ASSERT_TRUE(s.runUntil([&] { return !s.player->errorText().empty(); }));
    s.runSeconds(1);
    EXPECT_TRUE(s.loading->activeSelf());
    EXPECT_FALSE(s.player->hasMedia());
    EXPECT_EQ(s.startText->text, "");
}

TEST(VideoPreviewScreen, PanelFadesOutTwoAndAHalfSecondsAfterTheLastShow) {
    PreviewScene s;  // no video needed: the timer and the fader alone
    s.screen->activateControlInPanel();
    s.runSeconds(1);
    EXPECT_EQ(s.group->alpha, 1);  // faded in over a quarter second
    s.runSeconds(1);
    s.screen->activateControlInPanel();  // a second tap 2 s after the first
    s.runSeconds(1);
    EXPECT_EQ(s.screen->panelState(), VideoPreviewScreen::kFadeInState);
    s.runSeconds(1.2);
    EXPECT_EQ(s.screen->panelState(), VideoPreviewScreen::kFadeInState);
    s.runSeconds(0.5);
    EXPECT_EQ(s.screen->panelState(), VideoPreviewScreen::kFadeOutState);
    s.runSeconds(0.5);
    EXPECT_EQ(s.group->alpha, 0);

    // With the fader switched off the panel stays as it is.
    s.screen->setupVideoControlPanel();
    s.group->alpha = 0.5f;
    s.runSeconds(1);
    EXPECT_EQ(s.group->alpha, 0.5f);
}

TEST(VideoPreviewScreen, BackClosesThePlayerAndHidesTheScreenParts) {
    PreviewScene s;
    s.startPreview(videotest::silentVideo());
    ASSERT_TRUE(s.runUntil([&] { return s.player->currentTimeMs() > 200; }));
    s.screen->onbackBtnClick();
    EXPECT_EQ(s.player->mediaPath, "");
    EXPECT_FALSE(s.player->hasMedia());
    EXPECT_FALSE(s.panel->activeSelf());
    EXPECT_FALSE(s.videoArea->activeSelf());
}

TEST(VideoPreviewScreen, PauseOnlyWhilePlayingAndPlayResumes) {
    PreviewScene s;
    s.startPreview(videotest::silentVideo());
    ASSERT_TRUE(s.runUntil([&] { return s.player->currentTimeMs() > 200; }));
    s.screen->pauseVideo();
    EXPECT_FALSE(s.player->isPlaying());
    EXPECT_TRUE(s.playBtn->activeSelf());
    s.screen->playVideo();
    EXPECT_TRUE(s.player->isPlaying());
    EXPECT_FALSE(s.playBtn->activeSelf());
}

TEST(VideoPreviewControl, ClockTextPutsAColonBeforeTheLastTwoDigitsOfWholeSeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c : {Case{0, "0:00"}, Case{5, "0:05"}, Case{4.6, "0:05"}, Case{30, "0:30"}, Case{59.4, "0:59"},
                         Case{75, "0:75"}, Case{99.6, "1:00"}, Case{125, "1:25"}, Case{600, "6:00"}}) {
        EXPECT_EQ(VideoPreviewControl::clockText(c.seconds), c.text) << c.seconds;
    }
}

TEST(VideoPreviewControl, FollowsPlaybackWithoutSeekingAndSkipsWhileFadedOut) {
    PreviewScene s;
    s.startPreview(videotest::silentVideo());
    double last = -1;
    ASSERT_TRUE(s.runUntil([&] {
        // The panel's own writes into the seek bar never move playback back.
        EXPECT_GE(s.player->currentTimeMs(), last);
        last = s.player->currentTimeMs();
        return last > 1000;
    }));
    // A loaded machine may have reached the panel's fade-out by now (its timer runs on the
    // engine's time, the video's clock waits for decoded frames): hold the panel shown.
    s.screen->setupVideoControlPanel();
    s.group->alpha = 1;
    // The frame reads the playing clock at some moment between these two readings; bounding it
    // from both sides keeps the check true however long a loaded machine takes over the frame.
    const double before = s.player->currentTimeMs();
    s.engine->runFrame();
    const double after = s.player->currentTimeMs();
    EXPECT_GE(s.slider->value, before / s.player->durationMs() - 0.01);
    EXPECT_LE(s.slider->value, after / s.player->durationMs() + 0.01);
    EXPECT_EQ(s.startText->text, "0:01");
    EXPECT_EQ(s.endText->text, "0:02");

    s.screen->setupVideoControlPanel();  // hold the alpha where the test puts it
    s.group->alpha = 0.1f;
    s.startText->text = "untouched";
    s.runSeconds(0.5);
    EXPECT_EQ(s.startText->text, "untouched");
}

TEST(VideoPreviewControl, DraggingTheSeekBarPausesOnlyWhatWasPlaying) {
    struct Case {
        bool playingBefore;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.playingBefore);
        PreviewScene s;
        s.startPreview(videotest::silentVideo());
        ASSERT_TRUE(s.runUntil([&] { return s.player->currentTimeMs() > 100; }));
        if (!c.playingBefore) s.screen->pauseVideo();
        s.slider->setValueWithoutNotify(0.5f);  // where the finger lands
        s.control->OnVideoSliderDown();
        EXPECT_FALSE(s.player->isPlaying());
        EXPECT_EQ(s.player->currentTimeMs(), 1000);
        s.control->OnVideoSliderUp();
        EXPECT_EQ(s.player->isPlaying(), c.playingBefore);
    }
}

TEST(VideoPreviewControl, BufferedRangeShowsWhatIsDecodedAhead) {
    PreviewScene s;
    s.startPreview(videotest::silentVideo());
    ASSERT_TRUE(s.runUntil([&] { return s.player->texture() != nullptr; }));
    s.screen->pauseVideo();
    s.screen->setupVideoControlPanel();
    s.group->alpha = 1;
    // Paused, the decoder stops once its queue is full; then the range holds still to compare.
    double progress = -1;
    for (int steady = 0, i = 0; i < 500 && steady < 3; ++i) {
        steady = progress == s.player->bufferingProgress() ? steady + 1 : 0;
        progress = s.player->bufferingProgress();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    s.engine->runFrame();
    auto* rect = s.buffered->getComponent<eng::RectTransform>();
    ASSERT_TRUE(s.player->isBuffering());
    EXPECT_EQ(rect->anchorMin.x, 0);
    EXPECT_NEAR(rect->anchorMax.x, s.player->bufferingProgress(), 1e-6);
    EXPECT_GT(rect->anchorMax.x, 0);
    EXPECT_LT(rect->anchorMax.x, 1);

    // A filled image shows the playback position instead, over the whole bar.
    s.bufferedImage->type = eng::ImageType::Filled;
    s.player->seek(500);
    ASSERT_TRUE(s.runUntil([&] { return s.bufferedImage->fillAmount < 0.5f; }));
    EXPECT_NEAR(s.bufferedImage->fillAmount, 0.25f, 1e-6);
    EXPECT_EQ(rect->anchorMax.x, 1);
}

}  // namespace
