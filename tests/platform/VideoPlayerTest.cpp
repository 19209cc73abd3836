// The FFmpeg video player on real MP4 files made by ffmpeg, driven like the engine drives it:
// update() with fixed steps of virtual time.

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/VideoPlayer.h"
#include "platform/VideoTestSupport.h"

namespace {

using platform::VideoEvent;
using platform::VideoPlayer;

// In seconds, while the player's clock reads in milliseconds. One step equals one frame of the 30
// fps test clips, so two seconds of video take about 60 playing updates.
constexpr double kStep = 1.0 / 30;

// The listener captures this, so a log must stay where it was built, and the tests declare it
// after the player so that it is destroyed first.
struct EventLog {
    std::vector<VideoEvent> events;
    platform::Subscription listening;
    explicit EventLog(VideoPlayer& p) {
        listening =
            p.addListener([this](VideoPlayer&, VideoEvent kind, platform::VideoError) { events.push_back(kind); });
    }
};

// Runs frames until `done` holds (or a generous limit). The decoder is a real thread: while the
// player waits for it, the loop yields so that it can catch up.
bool pumpUntil(VideoPlayer& p, const std::function<bool()>& done, double step = kStep) {
    // The condition is tested before each step, so one that already holds leaves the clock
    // untouched. With the default step the limit is about 667 s of virtual time.
    for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        p.update(step);
        // The pause adds no virtual time; without it the passes could run out before the decoder
        // thread delivers anything.
        if (p.isOpening() || p.isStalled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The parameter picks the clip: true for the one with a sound track, false for the silent one.
class VideoPlayerFiles : public ::testing::TestWithParam<bool> {};

TEST_P(VideoPlayerFiles, PlaysToTheEndWithEventsInOrderAndFramesFollowingTheClock) {
    const auto file = GetParam() ? videotest::videoWithSound() : videotest::silentVideo();
    VideoPlayer player;
    EventLog log(player);
    player.open(file, true);
    ASSERT_TRUE(pumpUntil(player, [&] { return player.hasMedia(); })) << player.errorText();
    EXPECT_NEAR(player.durationMs(), videotest::kDurationMs, 50);
    EXPECT_EQ(player.videoWidth(), videotest::kWidth);
    EXPECT_EQ(player.videoHeight(), videotest::kHeight);

    // Starting below zero lets the first frame, at 0 ms, pass the same checks against going
    // backwards.
    double lastFrameTime = -1, lastClock = -1;
    std::vector<std::uint8_t> firstPixels;
    bool pictureChanged = false;
    // The condition doubles as the check made before each update. It uses EXPECT because a failing
    // ASSERT returns void, which a lambda returning bool does not allow.
    ASSERT_TRUE(pumpUntil(player, [&] {
        if (const auto* f = player.currentFrame()) {
            EXPECT_EQ(f->width, videotest::kWidth);
            EXPECT_EQ(f->height, videotest::kHeight);
            EXPECT_EQ(f->rgba.size(), std::size_t(videotest::kWidth) * videotest::kHeight * 4);
            EXPECT_GE(f->timeMs, lastFrameTime);
            EXPECT_LE(f->timeMs, player.currentTimeMs() + 0.01);  // never a frame ahead of the clock
            // The picture may trail a running clock by less than two frames, about 66.7 ms. A
            // stall or the end lifts this limit.
            if (!player.isStalled() && !player.isFinished())
                EXPECT_LT(player.currentTimeMs() - f->timeMs, 2 * videotest::kFrameMs);
            if (firstPixels.empty()) firstPixels = f->rgba;
            // Comparing pixels catches a player whose timestamps advance while the picture stays
            // the same.
            pictureChanged = pictureChanged || f->rgba != firstPixels;
            lastFrameTime = f->timeMs;
        }
        EXPECT_GE(player.currentTimeMs(), lastClock);
        lastClock = player.currentTimeMs();
        return player.isFinished();
    }));
    EXPECT_TRUE(pictureChanged);
    // Frames start every 33.3 ms from 0, so the last of the 60 starts at 2000 - 33.3 = 1966.7 ms.
    EXPECT_NEAR(lastFrameTime, videotest::kDurationMs - videotest::kFrameMs, 1);
    EXPECT_EQ(player.currentTimeMs(), player.durationMs());
    EXPECT_FALSE(player.isPlaying());
    // The whole list is compared, so a repeated or extra event fails as well as a wrong order.
    EXPECT_EQ(log.events, (std::vector<VideoEvent>{VideoEvent::ReadyToPlay, VideoEvent::Started,
                                                   VideoEvent::FirstFrameReady, VideoEvent::FinishedPlaying}));
    EXPECT_FALSE(player.isBuffering());
    EXPECT_EQ(player.bufferingProgress(), 1);

    // Play after the end starts over from the first frame.
    player.play();
    // The frame is read without a null check, so this needs a picture to stay in place during the
    // restart.
    pumpUntil(player, [&] { return player.currentFrame()->timeMs == 0; });
    EXPECT_TRUE(player.isPlaying());
    EXPECT_LT(player.currentTimeMs(), 100);
    EXPECT_EQ(log.events.back(), VideoEvent::Started);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSound, VideoPlayerFiles, ::testing::Bool());

TEST(VideoPlayer, OpenedPausedShowsTheFirstFrameAndHoldsTheClockUntilPlay) {
    VideoPlayer player;
    EventLog log(player);
    player.open(videotest::silentVideo(), false);
    ASSERT_TRUE(pumpUntil(player, [&] { return player.currentFrame() != nullptr; }));
    // Ten steps would carry a running clock to about 333 ms.
    for (int i = 0; i < 10; ++i) player.update(kStep);
    EXPECT_EQ(player.currentTimeMs(), 0);
    EXPECT_EQ(log.events, (std::vector<VideoEvent>{VideoEvent::ReadyToPlay, VideoEvent::FirstFrameReady}));
    // Decoded ahead only as far as the bounded queue: partly buffered, from the current frame.
    EXPECT_TRUE(player.isBuffering());
    EXPECT_GT(player.bufferingProgress(), 0);
    EXPECT_LT(player.bufferingProgress(), 0.5);
    EXPECT_EQ(player.bufferedRangeCount(), 1);
    EXPECT_EQ(player.bufferedRangeMs(0).first, 0);
    EXPECT_GT(player.bufferedRangeMs(0).second, 0);

    player.play();
    pumpUntil(player, [&] { return player.currentTimeMs() > 300; });
    EXPECT_EQ(log.events.back(), VideoEvent::Started);
    EXPECT_TRUE(player.isPlaying());
}

TEST(VideoPlayer, SeekPauseAndRewindMoveTheClockAndThePicture) {
    VideoPlayer player;
    player.open(videotest::silentVideo(), true);
    ASSERT_TRUE(pumpUntil(player, [&] { return player.currentTimeMs() > 200; }));

    player.pause();
    const double pausedAt = player.currentTimeMs();
    for (int i = 0; i < 10; ++i) player.update(kStep);
    EXPECT_EQ(player.currentTimeMs(), pausedAt);
    EXPECT_FALSE(player.isPlaying());

    struct Case {
        double seekMs, expectedClockMs;
    };
    // Runs while paused: a jump forward, one back, then targets before the start and past the end,
    // which are clamped to 0 and 2000 ms.
    for (const Case c : {Case{1000, 1000}, Case{100, 100}, Case{-50, 0}, Case{99999, videotest::kDurationMs}}) {
        SCOPED_TRACE(c.seekMs);
        // Read before seek() so that the wait ends only once a new picture has replaced the one
        // now shown.
        const auto version = player.frameVersion();
        player.seek(c.seekMs);
        ASSERT_TRUE(pumpUntil(player, [&] { return player.frameVersion() != version; }));
        EXPECT_NEAR(player.currentTimeMs(), c.expectedClockMs, 1);
        const double shown = player.currentFrame()->timeMs;
        EXPECT_LE(shown, c.expectedClockMs + 0.01);
        // The frame shown must be the one covering the target. At the end that is the frame at
        // 1966.7 ms, which the extra 1 ms lets past the limit of 2000 - 33.3 - 1 = 1965.7.
        EXPECT_GT(shown, c.expectedClockMs - videotest::kFrameMs - 1);
        EXPECT_FALSE(player.isPlaying());
    }

    player.seek(500);
    player.play();
    pumpUntil(player, [&] { return player.currentTimeMs() > 700; });
    EXPECT_GE(player.currentFrame()->timeMs, 500);

    player.rewind();
    const auto version = player.frameVersion();
    ASSERT_TRUE(pumpUntil(player, [&] { return player.frameVersion() != version; }));
    EXPECT_EQ(player.currentTimeMs(), 0);
    EXPECT_EQ(player.currentFrame()->timeMs, 0);
    EXPECT_FALSE(player.isPlaying());
}

TEST(VideoPlayer, FilesThatCannotBePlayedReportOneErrorAndNothingElse) {
    const std::string good = [] {
        std::ifstream in(videotest::silentVideo(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const auto audioOnly = videotest::scratchDir() / "tone.m4a";
    mediatest::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=duration=1 -c:a aac " +
                   mediatest::quoted(audioOnly));
    struct Case {
        const char* what;
        std::filesystem::path file;
    };
    // By default ffmpeg writes an MP4's index after its media data, so the first half has none.
    // The concat: case wraps a playable clip: it would open if the path were taken as an FFmpeg
    // protocol instead of a file name.
    const Case cases[] = {
        {"missing", videotest::scratchDir() / "missing.mp4"},
        {"random bytes", videotest::writeFile("random.mp4", std::string(5000, '\x5a'))},
        {"empty", videotest::writeFile("empty.mp4", "")},
        {"cut in half", videotest::writeFile("half.mp4", good.substr(0, good.size() / 2))},
        {"no picture", audioOnly},
        {"another protocol", "concat:" + videotest::silentVideo().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VideoPlayer player;
        EventLog log(player);
        player.open(c.file, true);
        player.play();
        ASSERT_TRUE(pumpUntil(player, [&] { return !player.isOpening(); }));
        // Extra updates give a repeated or late event the chance to show up.
        for (int i = 0; i < 5; ++i) player.update(kStep);
        EXPECT_EQ(log.events, std::vector<VideoEvent>{VideoEvent::Error});
        EXPECT_FALSE(player.hasMedia());
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.currentFrame(), nullptr);
        EXPECT_EQ(player.durationMs(), 0);
        EXPECT_FALSE(player.errorText().empty());
    }
}

TEST(VideoPlayer, CloseAndReopenStartsAfreshAndControlsWithoutMediaDoNothing) {
    VideoPlayer player;
    player.play();
    player.seek(500);
    player.update(kStep);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTimeMs(), 0);

    EventLog log(player);
    player.open(videotest::silentVideo(), true);
    ASSERT_TRUE(pumpUntil(player, [&] { return player.currentTimeMs() > 300; }));
    player.close();
    EXPECT_FALSE(player.hasMedia());
    EXPECT_EQ(player.currentFrame(), nullptr);
    EXPECT_EQ(player.durationMs(), 0);

    // From here only the second clip's events count. Opening it paused also shows that neither the
    // play state nor the position of the first clip carries over.
    log.events.clear();
    player.open(videotest::videoWithSound(), false);
    ASSERT_TRUE(pumpUntil(player, [&] { return player.currentFrame() != nullptr; }));
    EXPECT_EQ(log.events, (std::vector<VideoEvent>{VideoEvent::ReadyToPlay, VideoEvent::FirstFrameReady}));
    EXPECT_EQ(player.currentTimeMs(), 0);
}

}  // namespace
