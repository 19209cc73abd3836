// The transitions of the photo layer, chosen by taps on their buttons in the editor's beat panel:
// each clip (authored for 30 s, five seconds a photo) spans the song, the first photo fills the
// stage from the start and each next one comes in through its mask image in the transition's own
// way, read back as drawn at known moments (the photos show the template's green picture, the
// stage behind them is black). A transition button's
// preview runs its clip in step with the photo layer, on the user's photos. A photo of a disc
// stays round under every transition, on the stage and in the buttons' previews: the photos are
// cut to the area they cover, never stretched to it.

#include <gtest/gtest.h>

#include "editor/DiscShape.h"
#include "editor/DrawnFrame.h"
#include "editor/EditorTestSupport.h"
#include "editor/FilterCheckScript.h"
#include "editor/TransitionEffect.h"
#include "engine/animation/Animation.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "platform/Toast.h"

namespace {

using namespace editortest;

const std::string kTransitions = kEditor + "/VideoEditing/BeatSelection/TransitionList/";

struct TransitionsTest : EditorTest {
    void startRendering() {
        startWith({{.asset = "looks"}});
        startDrawing();
        open("looks");
        tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    }
    // Whether the green photo shows at a point of the stage (0..1 from its lower-left corner).
    bool photoAt(float u, float v) {
        const uitest::Frame f = frame();
        const auto corners = eng::RectTransform::of(find(kEditor + "/TemplateAnchor/Stage"))->worldCorners();
        const auto c = f.at(static_cast<int>(corners[0].x + (corners[2].x - corners[0].x) * u),
                            static_cast<int>(corners[0].y + (corners[2].y - corners[0].y) * v));
        return c[1] > 150 && c[0] < 60 && c[2] < 60;
    }
    // Runs the editor until the music has played that long since its start.
    void playTo(double seconds) {
        while (controller->video_audioSource->time() + 1e-6 < seconds) app.engine->runFrame();
    }
};

// One transition's pass: tapped, then looked at in the order of the music.
struct Look {
    double music;  // seconds since the tap restarted playback
    float u, v;    // a point of the stage
    bool photo;    // a photo shows there
};
struct Pass {
    const char* button;
    const char* clip;
    std::vector<Look> looks;
};

// The first photo fills the stage from the start whatever the transition; the second comes in
// 2.5 s into the song (a 15 s song: the 30 s clips run at double speed).
const Pass kPasses[] = {
    {"Slideshow", "None", {{0.2, 0.04f, 0.5f, true}, {2.6, 0.04f, 0.5f, true}}},
    // Through a disc that grows from the middle over its slot's first second of the clip.
    {"Circle",
     "Circle",
     {{0.2, 0.04f, 0.5f, true}, {2.6, 0.5f, 0.5f, true}, {2.6, 0.5f, 0.75f, false}, {4.6, 0.5f, 0.75f, true}}},
    // Through a band that widens from the middle.
    {"Wipe", "Wipe", {{2.6, 0.5f, 0.5f, true}, {2.6, 0.3f, 0.5f, false}, {4.6, 0.3f, 0.5f, true}}},
    // In from the right.
    {"Slide",
     "Slide",
     {{0.2, 0.04f, 0.5f, true}, {2.6, 0.9f, 0.5f, true}, {2.6, 0.5f, 0.5f, false}, {4.6, 0.5f, 0.5f, true}}},
    // Growing from a third of its size.
    {"Zoom", "Zoom", {{2.6, 0.5f, 0.5f, true}, {2.6, 0.1f, 0.5f, false}, {4.6, 0.1f, 0.5f, true}}},
};

struct TransitionPassTest : TransitionsTest, testing::WithParamInterface<Pass> {};

TEST_P(TransitionPassTest, BringsThePhotosInItsWayOverTheSong) {
    song = site.path() / "short.mp3";
    mediatest::makeToneMp3(song, 440, 15, 44100, 2);
    startRendering();
    const Pass& pass = GetParam();
    tap(kTransitions + pass.button);
    EXPECT_EQ(controller->currentTransitionName, pass.clip);
    EXPECT_LT(controller->video_audioSource->time(), 0.1f) << "restarted from its start";
    EXPECT_NEAR(controller->GetCurrentAnimationTime(), controller->video_audioSource->time() * 2, 0.1);
    for (const Look& look : pass.looks) {
        SCOPED_TRACE(std::to_string(look.music) + " s");
        playTo(look.music);
        EXPECT_NEAR(controller->GetCurrentAnimationTime(), controller->video_audioSource->time() * 2, 0.1);
        EXPECT_EQ(photoAt(look.u, look.v), look.photo) << "at (" << look.u << ", " << look.v << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Transitions, TransitionPassTest, testing::ValuesIn(kPasses),
                         [](const testing::TestParamInfo<Pass>& info) { return std::string(info.param.button); });

TEST_F(TransitionsTest, ButtonPreviewsRunInStepWithThePhotoLayer) {
    startRendering();
    tap(kTransitions + std::string("Circle"));
    playTo(3);
    // Shown again, each button's preview takes up the photo layer's time at the song's pace.
    tap(kEditor + "/VideoEditing/BottomBtn/PhotoTab");
    tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    const float now = controller->GetCurrentAnimationTime();
    auto* first = controller->selectImgsList.at(0).selectedImgs.at(0).get();
    for (const char* name : {"Slideshow", "Circle", "Wipe", "Slide", "Zoom"}) {
        SCOPED_TRACE(name);
        auto* preview = find(kTransitions + name + "/Frame/Preview");
        ASSERT_NE(preview, nullptr);
        auto* effect = find(kTransitions + name)->getComponent<TransitionEffect>();
        auto* state = preview->getComponent<eng::Animation>()->state(effect->trnasitionAnimationName);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->playing());
        EXPECT_NEAR(state->time, now, 0.05);
        EXPECT_FLOAT_EQ(state->speed, 0.5f);
        for (auto& photo : preview->getComponent<FilterCheckScript>()->obj)
            EXPECT_EQ(photo->getComponent<eng::RawImage>()->texture, first->texture) << "the user's first photo";
    }
    EXPECT_EQ(find(kTransitions + std::string("Circle/Label"))->getComponent<eng::Text>()->color.g,
              find(kTransitions + std::string("Circle"))->getComponent<TransitionEffect>()->selectColor.g)
        << "the chosen one's name in the accent colour";
}

// A photo of a disc, picked and cropped as it opens: under each transition the first photo (which
// fills the stage) and the second (a larger rectangle that comes in through its mask) draw the
// disc round; so do the transition buttons' small previews of the photo layer.
TEST_F(TransitionsTest, EveryTransitionKeepsTheDiscRound) {
    song = site.path() / "short.mp3";
    mediatest::makeToneMp3(song, 440, 15, 44100, 2);
    startRendering();
    const fs::path disc = site.path() / "disc.png";
    writeDiscPhoto(disc);
    pickIntoFirstSlotAndOpenBeats(disc);
    const PixelBox stage = boxOf(*find(kEditor + "/TemplateAnchor/Stage"), 2);
    auto discOf = [&](const uitest::Frame& f, const std::string& photo) {
        const PixelBox box = boxOf(*find(kLayer + photo), 2, &stage);
        const auto [x, y] = centreOf(box);
        return discAround(f, box, x, y);
    };
    for (const char* button : {"Slideshow", "Circle", "Wipe", "Slide", "Zoom"}) {
        SCOPED_TRACE(button);
        tap(kTransitions + button);
        // The first photo alone, then the second one fully in (the 30 s clip over a 15 s song:
        // a photo every 2.5 s, each in within half a second).
        for (const auto& [seconds, photo] : {std::pair{1.0, "/Mask0/Photo0"}, std::pair{4.0, "/Mask1/Photo1"}}) {
            playTo(seconds);
            const uitest::Frame f = frame();
            const DiscShape shape = discOf(f, photo);
            SCOPED_TRACE(std::string(photo) + ": " + shape.text());
            EXPECT_GT(shape.width, 150) << "the disc is drawn whole";
            EXPECT_NEAR(shape.ratio(), 1.0, 0.03);
            if (HasFailure()) keepFrame(f, std::string("transition_") + button + photo[5] + ".png");
        }
    }
    // The previews, filled anew when the beat panel shows again.
    tap(kEditor + "/VideoEditing/BottomBtn/PhotoTab");
    tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    const uitest::Frame f = frame();
    for (const char* button : {"Slideshow", "Circle", "Wipe", "Slide", "Zoom"}) {
        SCOPED_TRACE(std::string(button) + " preview");
        const PixelBox box = boxOf(*find(kTransitions + button + "/Frame"), 1);
        const auto [x, y] = centreOf(box);
        const DiscShape shape = discAround(f, box, x, y);
        SCOPED_TRACE(shape.text());
        // About 15 pixels across: a pixel either way at each edge.
        EXPECT_GT(shape.width, 10);
        EXPECT_LE(std::abs(shape.width - shape.height), 2);
    }
    if (HasFailure()) keepFrame(f, "transition_previews.png");
}

// The same in the recorded video: the photo picked, then a transition and a filter chosen, then
// saved; in the MP4's decoded frames the first photo (filling the frame) and the second (the
// larger rectangle, fully in) show the disc round.
TEST_F(TransitionsTest, TheRecordedVideoKeepsTheDiscRound) {
    constexpr double kSongSeconds = 6;  // the 30 s clip at speed 5: a photo a second
    song = site.path() / "short.mp3";
    mediatest::makeToneMp3(song, 440, kSongSeconds, 44100, 2);
    startRendering();
    const fs::path disc = site.path() / "disc.png";
    writeDiscPhoto(disc);
    pickIntoFirstSlotAndOpenBeats(disc);
    tap(kTransitions + std::string("Zoom"));
    tap(kEditor + "/VideoEditing/BeatSelection/FilterList/Content/Sepia");
    tap(kEditor + "/TopBar/SaveButton");
    tap(kEditor + "/SaveVideoPopup/Card/SaveButton");
    ASSERT_TRUE(app.runUntil(
        [&] {
            return !platform::Toast::history().empty() &&
                   platform::Toast::history().back().text == "Your Video is Stored on Gallery.";
        },
        20000));
    std::vector<fs::path> videos;
    for (const auto& e : fs::directory_iterator(app.pictures / "Glimmora Video Maker")) videos.push_back(e.path());
    ASSERT_EQ(videos.size(), 1u);

    constexpr int kWidth = 720, kHeight = 1280;
    constexpr std::size_t kFrame = std::size_t{kWidth} * kHeight * 3;
    // Frame 15 (0.5 s: the first photo) and frame 48 (1.6 s: the second, in since 1.2 s).
    const std::string raw = mediatest::run("ffmpeg -nostdin -loglevel error -i " + mediatest::quoted(videos[0]) +
                                           " -vf \"select='eq(n\\,15)+eq(n\\,48)'\" -vsync 0 -f rawvideo -pix_fmt "
                                           "rgb24 -");
    ASSERT_EQ(raw.size(), 2 * kFrame);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first photo" : "second photo");
        const char* rgb = raw.data() + i * kFrame;
        auto pixel = [&](int x, int y) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(rgb) + (std::size_t(y) * kWidth + x) * 3;
            return uitest::Rgba{p[0], p[1], p[2], 255};
        };
        const DiscShape shape = discAround(pixel, {4, 4, kWidth - 5, kHeight - 5}, kWidth / 2, kHeight / 2);
        SCOPED_TRACE(shape.text());
        EXPECT_GT(shape.width, 300) << "the disc is in the frame whole";
        EXPECT_NEAR(shape.ratio(), 1.0, 0.03);
    }
}

}  // namespace
