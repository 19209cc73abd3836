// A recording whose camera input follows the UI system's rendered frames, headless: a scene whose
// colours change every frame goes into an MP4 that ffprobe and the video thumbnailer check
// (frame count, size, orientation, and which frame is where); the input lets go of the UI
// system when disposed or destroyed.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/media/AudioInput.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/CameraInput.h"
#include "engine/GameObject.h"
#include "engine/media/MediaRecorder.h"
#include "engine/media/VideoThumbnail.h"
#include "engine/ui/Image.h"
#include "platform/MediaTestSupport.h"
#include "tools/ToolTestSupport.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 180, kHeight = 320;
constexpr int kFrames = 45;

// The upper half blue; the lower half's red level tells the frame (n × 5).
const char* kScene = R"([
    {"name": "Lower", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0.5]}, {"type": "Image", "color": [0, 0, 0]}]},
    {"name": "Upper", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [1, 1]}, {"type": "Image", "color": [0, 0, 1]}]}])";

struct FollowedRecording : ::testing::Test {
    tooltest::ScratchDir dir;
    uitest::UiScene s{true};
    std::string path, error;
    bool finished = false;

    FollowedRecording() {
        eng::Screen::setResolution(kWidth, kHeight);
        s.load(uitest::canvasWith(kScene));
    }
    std::unique_ptr<eng::MediaRecorder> recorder() {
        eng::MediaRecorderSettings settings;
        settings.path = (dir.path() / "Glimmora_followed.mp4").string();
        settings.width = kWidth;
        settings.height = kHeight;
        return std::make_unique<eng::MediaRecorder>(
            settings, [this](const std::string& p) { path = p, finished = true; },
            [this](const std::string& e) { error = e, finished = true; });
    }
    void waitForTheFile() {
        for (int i = 0; i < 2000 && !finished; ++i) {
            s.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(finished) << "no completion callback";
        ASSERT_TRUE(error.empty()) << error;
    }
};

TEST_F(FollowedRecording, EveryRenderedFrameGoesIntoTheVideoUntilDisposed) {
    eng::AudioMixer mixer(*s.engine);
    s.frames(3);  // the clocks are past zero when recording starts
    auto rec = recorder();
    auto clock = std::make_shared<eng::RecordingClock>();
    eng::CameraInput camera(*rec, clock, *s.ui);
    eng::AudioInput audio(*rec, clock);
    EXPECT_TRUE(camera.following());
    auto& lower = s.get<eng::Image>("Canvas/Lower");
    for (int n = 0; n < kFrames; ++n) {
        lower.color = {static_cast<float>(n * 5) / 255.0f, 0, 0, 1};
        s.frames(1);
    }
    audio.dispose();
    camera.dispose();
    EXPECT_FALSE(camera.following());
    EXPECT_EQ(s.ui->frameRenderedListenerCount(), 0u);
    s.frames(10);  // not recorded: the input has let go
    rec->dispose();
    waitForTheFile();

    const auto info = mediatest::probe(path);
    nlohmann::json video;
    for (const auto& stream : info["streams"])
        if (stream["codec_type"] == "video") video = stream;
    ASSERT_FALSE(video.is_null());
    EXPECT_EQ(video["width"], kWidth);
    EXPECT_EQ(video["height"], kHeight);
    EXPECT_EQ(video["nb_frames"], std::to_string(kFrames));
    // Frame n shows at n / 30 s: blue above, the frame's red below (upside down fails).
    for (int n : {0, 15, 30, 44}) {
        const auto picture = eng::VideoThumbnail::load(path, -1, n / 30.0);
        ASSERT_TRUE(picture) << n;
        ASSERT_EQ(picture->width(), kWidth);
        const auto pixel = [&](int x, int y) {
            return &picture->pixels()[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        };
        const std::uint8_t* upper = pixel(kWidth / 2, kHeight / 4);
        const std::uint8_t* lowerPx = pixel(kWidth / 2, kHeight * 3 / 4);
        EXPECT_LT(upper[0], 30) << "frame " << n;
        EXPECT_GT(upper[2], 220) << "frame " << n;
        EXPECT_NEAR(lowerPx[0], n * 5, 12) << "frame " << n;
        EXPECT_LT(lowerPx[2], 30) << "frame " << n;
    }
}

TEST_F(FollowedRecording, LetsGoOfTheUiSystemWhenDestroyedAndNeedsOneThatRenders) {
    auto rec = recorder();
    auto clock = std::make_shared<eng::RecordingClock>();
    {
        eng::CameraInput camera(*rec, clock, *s.ui);
        s.frames(2);
        EXPECT_EQ(s.ui->frameRenderedListenerCount(), 1u);
    }
    EXPECT_EQ(s.ui->frameRenderedListenerCount(), 0u);
    // Outliving its UI system is harmless, also with frames still being read back.
    auto late = std::make_unique<eng::CameraInput>(*rec, clock, *s.ui);
    s.frames(3);
    s.ui.reset();
    late.reset();

    eng::UiSystemOptions off;
    off.render = false;
    eng::UiSystem headless(*s.engine, off);
    EXPECT_THROW({ eng::CameraInput camera(*rec, clock, headless); }, std::logic_error);
    // The hand-fed input needs no UI system.
    eng::CameraInput byHand(*rec, clock);
    EXPECT_FALSE(byHand.following());
}

}  // namespace
