// The video player component in a headless engine: frames reach the raw image's texture and the
// player's events arrive as control events and to code listeners, on the engine's frames.

#include <chrono>
#include <cmath>
#include <span>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Time.h"  // before the support header, which uses it
#include "engine/EngineTestSupport.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/MediaPlayer.h"
#include "platform/VideoTestSupport.h"

namespace {

using platform::VideoEvent;

// Plays real video files in a headless engine and checks the picture, the sound and the order of
// events. Decoding takes real time, so tests run frames until a condition holds instead of
// counting them; the condition is evaluated once more at the end, and a timeout comes back as
// false. PlayerScene connects its listeners before a test opens a path, so early events are not
// lost. HeardFrames taps the mixer to tell sound from silence.
bool runFramesUntil(eng::Engine& engine, const std::function<bool()>& done) {
    // A safety bound only: on a loaded machine the decoder may lag for seconds.
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !done() && std::chrono::steady_clock::now() < giveUp;) {
        engine.runFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(500));  // lets the decoder run
    }
    return done();
}

// Members are built in the order written: the engine first, then the object and its components,
// then the logs. The subscriptions come last and so are dropped first, while the player and the
// vectors their callbacks write to still exist.
struct PlayerScene {
    std::unique_ptr<eng::Engine> engine = testsupport::makeEngine();
    eng::GameObject* object = engine->scene().createObject("video");
    // On the player's own object, which is where frames go when no target is set.
    eng::RawImage* image = object->addComponent<eng::RawImage>();
    eng::MediaPlayer* player = object->addComponent<eng::MediaPlayer>();
    std::vector<std::string> controlEvents;
    std::vector<VideoEvent> listenerEvents;
    std::vector<eng::Subscription> listening;

    // The callbacks capture this, so a scene must stay where it was constructed.
    PlayerScene() {
        const std::pair<eng::ControlEvent<>*, const char*> events[] = {{&player->onReadyToPlay, "ready"},
                                                                       {&player->onStarted, "started"},
                                                                       {&player->onFirstFrameReady, "first frame"},
                                                                       {&player->onFinishedPlaying, "finished"},
                                                                       {&player->onError, "error"}};
        for (auto [event, name] : events)
            listening.push_back(
                event->addListener([this, name = std::string(name)] { controlEvents.push_back(name); }));
        listening.push_back(player->addEventListener([this](eng::MediaPlayer&, VideoEvent kind, platform::VideoError) {
            listenerEvents.push_back(kind);
            // Listeners of the first frame already see it on the texture.
            if (kind == VideoEvent::FirstFrameReady) EXPECT_NE(player->texture(), nullptr);
        }));
    }
};

TEST(MediaPlayer, ShowsEveryNewFrameInOneTextureOnTheRawImageAndRaisesTheEvents) {
    PlayerScene s;
    s.player->mediaPath = videotest::videoWithSound().string();
    s.player->openMedia(true);
    ASSERT_TRUE(runFramesUntil(*s.engine, [&] { return s.player->texture() != nullptr; }));
    // Holding the texture lets the test check later that the player still uses the same one.
    const auto texture = s.player->texture();
    EXPECT_EQ(s.image->texture, texture);
    EXPECT_EQ(texture->width(), videotest::kWidth);
    EXPECT_EQ(texture->height(), videotest::kHeight);
    const auto firstVersion = texture->version();
    // Kept as a value, not a reference, because the texture's pixels are overwritten as the video
    // plays.
    const auto firstPixels = texture->pixels();

    ASSERT_TRUE(runFramesUntil(*s.engine, [&] { return s.player->isFinished(); }));
    EXPECT_EQ(s.player->texture(), texture);  // same size: rewritten, not replaced
    // The version goes up as frames are written, so this asks for more than 30 further pictures,
    // not just a last one.
    EXPECT_GT(texture->version(), firstVersion + 30);
    EXPECT_NE(texture->pixels(), firstPixels);
    EXPECT_EQ(s.player->currentTimeMs(), s.player->durationMs());
    // Comparing the whole list also rules out repeated events and errors.
    EXPECT_EQ(s.controlEvents, (std::vector<std::string>{"ready", "started", "first frame", "finished"}));
    EXPECT_EQ(s.listenerEvents, (std::vector<VideoEvent>{VideoEvent::ReadyToPlay, VideoEvent::Started,
                                                         VideoEvent::FirstFrameReady, VideoEvent::FinishedPlaying}));
}

TEST(MediaPlayer, ShowsFramesOnTheTargetImageWhenOneIsSet) {
    PlayerScene s;
    auto* elsewhere = s.engine->scene().createObject("screen")->addComponent<eng::RawImage>();
    s.player->target = eng::Ref<eng::RawImage>(elsewhere);
    // Opened without playing, the video still has to deliver its first frame.
    s.player->openMediaPath(videotest::silentVideo().string(), false);
    ASSERT_TRUE(runFramesUntil(*s.engine, [&] { return elsewhere->texture != nullptr; }));
    // A target replaces the player's own image; it does not add a second one.
    EXPECT_EQ(s.image->texture, nullptr);
    EXPECT_FALSE(s.player->isPlaying());
}

TEST(MediaPlayer, AVideoThatCannotBeOpenedRaisesOnlyTheError) {
    // Two ways to fail: a file that does not exist, and one that exists but holds no video.
    for (const std::string& path : {(videotest::scratchDir() / "nothing-here.mp4").string(),
                                    videotest::writeFile("junk.mp4", "not a video").string()}) {
        SCOPED_TRACE(path);
        PlayerScene s;
        s.player->openMediaPath(path, true);
        // The result can be ignored: after a timeout the event list is empty and the comparison
        // below fails.
        runFramesUntil(*s.engine, [&] { return !s.controlEvents.empty(); });
        // Further frames give a wrongly raised second event the chance to show up.
        for (int i = 0; i < 10; ++i) s.engine->runFrame();
        EXPECT_EQ(s.controlEvents, std::vector<std::string>{"error"});
        EXPECT_EQ(s.image->texture, nullptr);
        EXPECT_FALSE(s.player->hasMedia());
    }
}

// The mixer's output while a scene runs: how many frames of it were not silent.
struct HeardFrames {
    eng::AudioMixer& mixer;
    std::int64_t heard = 0;
    // Samples come in pairs, one pair to a frame, and the first of the pair decides whether the
    // frame counts as heard.
    eng::Subscription tap = mixer.addTap([this](std::span<const float> block, std::int64_t) {
        for (std::size_t i = 0; i < block.size(); i += 2) heard += block[i] != 0.0f;
    });
};

TEST(MediaPlayer, TheVideosSoundPlaysInStepWithThePictureAndStopsWithIt) {
    PlayerScene s;
    // Declared after the scene, so that it is destroyed before the engine it was given.
    eng::AudioMixer mixer(*s.engine);
    HeardFrames out{mixer};
    s.player->openMediaPath(videotest::videoWithSound().string(), true);
    ASSERT_TRUE(runFramesUntil(*s.engine, [&] { return s.player->currentTimeMs() > 500 && s.player->soundPlaying(); }));
    ASSERT_NE(s.player->soundClip(), nullptr);
    EXPECT_EQ(s.player->soundClip()->frequency(), mixer.sampleRate());
    // Sound time is in seconds and picture time in milliseconds. With the sound at 1.52 s and the
    // picture at 1500 ms the gap is 0.02 s, which is held against the player's own limit.
    auto inStep = [&] {
        return std::abs(s.player->soundTimeSeconds() - s.player->currentTimeMs() / 1000.0) <=
               eng::MediaPlayer::kMaxAudioDriftSeconds;
    };
    for (int i = 0; i < 5; ++i) s.engine->runFrame();
    EXPECT_TRUE(inStep());
    // A tenth of a second of sound, far less than the half second already played, so a late start
    // of the sound does not fail the test. At a rate of 48000 this would be 4800 frames.
    EXPECT_GT(out.heard, mixer.sampleRate() / 10);

    // A seek takes the sound along; a pause silences it.
    s.player->seek(1500);
    // Waiting for the sound too matters, as it may come back later than the picture after a seek.
    ASSERT_TRUE(
        runFramesUntil(*s.engine, [&] { return s.player->currentTimeMs() > 1500 && s.player->soundPlaying(); }));
    EXPECT_TRUE(inStep());
    s.player->pause();
    // One frame runs before the count is taken, so the pause has taken effect in the mixer by
    // then.
    s.engine->runFrame();
    const auto heardBeforePause = out.heard;
    for (int i = 0; i < 5; ++i) s.engine->runFrame();
    EXPECT_FALSE(s.player->soundPlaying());
    EXPECT_EQ(out.heard, heardBeforePause);

    // Muted, it plays on without being heard; disabled, it is silent too.
    s.player->muted = true;
    // Muting came first, so no audible block can slip in between.
    s.player->play();
    for (int i = 0; i < 3; ++i) s.engine->runFrame();
    EXPECT_EQ(out.heard, heardBeforePause);
    s.player->muted = false;
    // No frame runs between unmuting and this call. The silence that follows is therefore due to
    // the inactive object, not to the mute.
    s.object->setActive(false);
    for (int i = 0; i < 3; ++i) s.engine->runFrame();
    EXPECT_EQ(out.heard, heardBeforePause);
}

TEST(MediaPlayer, AVideoWithoutSoundPlaysSilently) {
    PlayerScene s;
    eng::AudioMixer mixer(*s.engine);
    HeardFrames out{mixer};
    s.player->openMediaPath(videotest::silentVideo().string(), true);
    ASSERT_TRUE(runFramesUntil(*s.engine, [&] { return s.player->currentTimeMs() > 500; }));
    // No sound track means no clip at all, not a silent one.
    EXPECT_EQ(s.player->soundClip(), nullptr);
    EXPECT_EQ(out.heard, 0);
    // Playback is still under way, so "finished" is absent, and missing sound does not count as an
    // error.
    EXPECT_EQ(s.controlEvents, (std::vector<std::string>{"ready", "started", "first frame"}));
}

TEST(MediaPlayer, AnEmptyPathClosesWhatIsOpen) {
    PlayerScene s;
    s.player->openMediaPath(videotest::silentVideo().string(), true);
    // Makes sure that a video is really playing, so that there is something to close.
    ASSERT_TRUE(runFramesUntil(*s.engine, [&] { return s.player->currentTimeMs() > 100; }));
    s.player->mediaPath.clear();
    s.player->openMedia(true);
    // Checked without running a frame: the close takes effect within openMedia.
    EXPECT_FALSE(s.player->hasMedia());
    EXPECT_EQ(s.player->durationMs(), 0);
}

}  // namespace
