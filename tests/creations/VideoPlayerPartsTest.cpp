// The small video parts on a real video made by the app's recorder, driven by taps: the progress
// bar (fill, edge marker, time, a tap that seeks and starts playback), the inline card (rests on
// its first frame, its button plays, pauses and replays after the end) and the editor link (a
// video's start and end move the editor's music, play button and animation).

#include <gtest/gtest.h>

#include "creations/CreationsComponents.h"
#include "creations/CreationsTestSupport.h"
#include "creations/MediaPlayerControler.h"
#include "creations/VideoControl.h"
#include "creations/VideoProgressBar.h"
#include "engine/ui/Image.h"
#include "ui/UiTestSupport.h"

using namespace uitest;

namespace {

// Made before the scene's engine starts: the recording runs an engine of its own.
struct RecordedVideo {
    // recordVideo keeps finished files by name for the whole run, so the tests built on this
    // struct share one recording. At 30 frames per second, 2.0 seconds give the 60 frames that the
    // checks below count on.
    const creationstest::fs::path video = creationstest::recordVideo("two-seconds.mp4", 2.0);
};

// Bases are built in the order they are listed, so the recording and its engine are finished
// before UiScene is constructed. Swapping the two would run both engines at once.
struct PartsScene : RecordedVideo, UiScene {
    PartsScene(const std::string& children) : UiScene(false) {
        // The scene text names components by type, so the creations types are registered before it
        // is loaded.
        registerCreationsComponents();
        load(canvasWith(children));
    }
    // Steps the scene up to 3000 frames, sleeping a millisecond after each so that decoding gets
    // real time. The condition is asked once more at the end, so it must give the same answer when
    // called twice in a row.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

TEST(VideoProgressBar, FollowsTheVideoAndATapSeeksThereAndStartsIt) {
    PartsScene s(R"([
        {"name": "Player", "components": [{"type": "RectTransform"}, {"type": "MediaPlayer"}]},
        {"name": "PlayButton", "components": [{"type": "RectTransform"}]},
        {"name": "Time", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Bar", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [100, 100], "sizeDelta": [400, 40]},
            {"type": "Image", "imageType": "Filled"},
            {"type": "VideoProgressBar", "videoPlayer": {"ref": "Canvas/Player"}, "videoTimer": {"ref": "Canvas/Time"},
             "playBtn": {"ref": "Canvas/PlayButton"}, "edgeRect": {"ref": "Canvas/Bar/Edge"}}],
         "children": [{"name": "Edge", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5],
             "anchorMax": [0, 0.5], "anchoredPosition": [0, 7]}]}]}])");
    auto& player = s.get<eng::MediaPlayer>("Canvas/Player");
    auto& bar = s.get<VideoProgressBar>("Canvas/Bar");
    player.openMediaPath(s.video.string(), true);
    ASSERT_TRUE(s.runUntil([&] { return player.currentTimeMs() >= 1000; }));
    // One more frame, so that the bar has drawn from a position already past 1000 ms, which the
    // time text needs.
    s.frames(1);
    EXPECT_EQ(bar.frameCount(), 60);
    // Playback runs on real time, so the expected values come from the bar's own current frame. At
    // frame 30 the fill is 30 / 60 = 0.5 and the edge marker's x is 0.5 × 400 - 20 = 180.
    EXPECT_NEAR(s.get<eng::Image>("Canvas/Bar").fillAmount, bar.currentFrame() / 60.0, 1e-6);
    EXPECT_NEAR(s.get<eng::RectTransform>("Canvas/Bar/Edge").anchoredPosition.x, bar.currentFrame() / 60.0 * 400 - 20,
                1e-3);
    // The marker starts at y 7 in the scene, and the bar moves it only sideways.
    EXPECT_EQ(s.get<eng::RectTransform>("Canvas/Bar/Edge").anchoredPosition.y, 7);
    EXPECT_EQ(s.get<eng::Text>("Canvas/Time").text, "00:01 / 00:02");

    // Stopped at the end, a tap at the bar's first quarter plays from frame 15.
    ASSERT_TRUE(s.runUntil([&] { return player.isFinished(); }));
    auto in = s.input();
    // The bar covers x 100 to 500 and y 100 to 140, so this point is x 200 at mid-height. A
    // quarter of 60 frames is frame 15, which is 500 ms; the tolerance below covers what plays
    // while the tap settles.
    in.tap(eng::Vec2{100 + 400 * 0.25f, 120});
    s.settle();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(s.object("Canvas/PlayButton").activeSelf());
    EXPECT_NEAR(player.currentTimeMs(), 500, 60);

    bar.onBackToPrievew();
    EXPECT_EQ(s.get<eng::Text>("Canvas/Time").text, "00:00 / 00:00");
    EXPECT_EQ(s.get<eng::Image>("Canvas/Bar").fillAmount, 0);
}

TEST(VideoControl, RestsOnItsFirstFrameThenItsButtonPlaysPausesAndReplays) {
    PartsScene s(R"([{"name": "Card", "components": [{"type": "RectTransform"}, {"type": "VideoControl"}],
        "children": [
            {"name": "Back", "components": [{"type": "RectTransform"}]},
            {"name": "Frame", "components": [{"type": "RectTransform"}]},
            {"name": "Video", "components": [{"type": "RectTransform"}, {"type": "RawImage"}, {"type": "MediaPlayer"}]},
            {"name": "Button", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]}])");
    auto& player = s.get<eng::MediaPlayer>("Canvas/Card/Video");
    auto& card = s.get<VideoControl>("Canvas/Card");
    // The scene gives the card no references, so it has found the player among its children by
    // itself.
    EXPECT_EQ(card.mediaPlayer.get(), &player);
    player.openMediaPath(s.video.string(), true);
    // The media is opened with autoplay, so it is the card that stops it; its flag drops once that
    // is done.
    ASSERT_TRUE(s.runUntil([&] { return !card.first; }));
    const double rested = player.currentTimeMs();
    EXPECT_LT(rested, 200);
    s.frames(30);
    EXPECT_FALSE(player.isPlaying());
    // Exact equality holds because a paused position does not move, even over 30 frames.
    EXPECT_EQ(player.currentTimeMs(), rested);
    ASSERT_TRUE(s.get<eng::RawImage>("Canvas/Card/Video").texture);

    auto in = s.input();
    in.tap("Canvas/Card/Button");
    s.settle();
    EXPECT_TRUE(player.isPlaying());
    in.tap("Canvas/Card/Button");
    s.settle();
    EXPECT_FALSE(player.isPlaying());
    // The third tap resumes after the pause, since the video has to run to its end before the
    // replay can be tried.
    in.tap("Canvas/Card/Button");
    s.settle();
    ASSERT_TRUE(s.runUntil([&] { return card.IsFinish; }));
    in.tap("Canvas/Card/Button");
    s.settle();
    EXPECT_FALSE(card.IsFinish);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_LT(player.currentTimeMs(), 200);
}

TEST(MediaPlayerControler, TheVideosStartAndEndMoveTheEditor) {
    std::vector<std::string> calls;
    // The editor hooks are static and outlive a test, so this one starts from an empty set. They
    // are filled before the scene exists, so that no early call is missed.
    MediaPlayerControler::editor = {};
    MediaPlayerControler::editor.stopVideo = [&] { calls.push_back("stopVideo"); };
    MediaPlayerControler::editor.BUTTON_PlayPause = [&](bool on) {
        calls.push_back(on ? "play shown" : "play hidden");
    };
    MediaPlayerControler::editor.playMusicPlayer = [&] { calls.push_back("playMusicPlayer"); };
    MediaPlayerControler::editor.stopAllVideoActivity = [&] { calls.push_back("stopAllVideoActivity"); };
    PartsScene s(R"([
        {"name": "Video", "components": [{"type": "RectTransform"}, {"type": "MediaPlayer"}]},
        {"name": "PlayButton", "components": [{"type": "RectTransform"}]},
        {"name": "Editor", "components": [{"type": "MediaPlayerControler", "mediaPlayer": {"ref": "Canvas/Video"},
            "playBtn": {"ref": "Canvas/PlayButton"}}]}])");
    auto& player = s.get<eng::MediaPlayer>("Canvas/Video");
    auto& link = s.get<MediaPlayerControler>("Canvas/Editor");
    player.openMediaPath(s.video.string(), true);
    ASSERT_TRUE(s.runUntil([&] { return player.currentTimeMs() > 100; }));
    EXPECT_FALSE(s.object("Canvas/PlayButton").activeSelf());
    link.pauseVideo();
    link.playVideo();
    ASSERT_TRUE(s.runUntil([&] { return player.isFinished(); }));
    // Gives the link a frame to react to the end before the button and the calls are checked.
    s.frames(1);
    EXPECT_TRUE(s.object("Canvas/PlayButton").activeSelf());
    // The whole list is compared, so order counts and an extra call fails. The play button is
    // hidden once for the entire run, pauseVideo and playVideo included.
    EXPECT_EQ(calls, (std::vector<std::string>{"play hidden", "stopAllVideoActivity", "playMusicPlayer", "stopVideo",
                                               "play shown"}));
    // The hooks hold references to the local list, so they are dropped before it goes out of
    // scope.
    MediaPlayerControler::editor = {};
}

}  // namespace
