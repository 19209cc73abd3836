// Filters on the photo layer, chosen by taps on the filter buttons of the editor's beat panel: a
// known photo (the template's thumbnail, which the first photo image shows while no photo was
// picked: red in its left 30 of 64 columns, blue in the rest) read back as drawn under each
// filter, at the middle of the red part and in the first blue column. A filter
// with a beat reaction turns the photos' reactor on; a filter without one turns it off again. A
// photo of a disc keeps its shape and its place under every filter, and so does each button's
// preview of it.

#include "beats/AudioSyncScale.h"
#include "beats/AudioSyncShake.h"
#include "editor/DiscShape.h"
#include "editor/DrawnFrame.h"
#include "editor/EditorTestSupport.h"
#include "editor/FilterCheckScript.h"
#include "effects/EffectTestSupport.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEffect.h"

using namespace editortest;

namespace {

const std::string kFilters = kEditor + "/VideoEditing/BeatSelection/FilterList/Content/";

// 64 × 64: red (200, 40, 40) in columns 0 to 29, blue (40, 40, 200) from column 30 on.
std::string twoColourPng() {
    platform::Image img{64, 64, {}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.rgba.insert(img.rgba.end(), x < 30 ? std::initializer_list<std::uint8_t>{200, 40, 40, 255}
                                                   : std::initializer_list<std::uint8_t>{40, 40, 200, 255});
    auto bytes = platform::encodePng(img);
    return {bytes.begin(), bytes.end()};
}

struct PhotoFiltersTest : EditorTest {
    void startRendering() {
        startWith({{.asset = "looks"}});
        tooltest::writeFile(app.dataRoot / "00TestData/looks_thumb.png", twoColourPng());
        // The editor drawn, to read its photos back.
        startDrawing();
        open("looks");
        tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    }
    // The screen point of texel column `column` (centre row) of the first photo image.
    eng::Vec2 atColumn(float column) {
        auto* photo = find(kLayer + "/Mask0/Photo0");
        const auto corners = eng::RectTransform::of(photo)->worldCorners();
        // The photo shows the part of the picture that fits its shape.
        const eng::Rect shownPart = photo->getComponent<eng::RawImage>()->uvRect;
        const float u = (column / 64.0f - shownPart.x) / shownPart.width;
        return {corners[0].x + (corners[2].x - corners[0].x) * u, (corners[0].y + corners[2].y) / 2};
    }
};

TEST_F(PhotoFiltersTest, EachFilterAsDrawnOnAKnownPhoto) {
    startRendering();
    ASSERT_TRUE(shown(kFilters + "Grey")) << "the filter buttons show with the beat panel";
    struct Case {
        const char* button;
        uitest::Rgba red, edge;  // at column 15 (red) and at column 30, the first blue one
        int tolerance;
    };
    const Case cases[] = {
        {"None", {200, 40, 40, 255}, {40, 40, 200, 255}, 3},
        // Grey: 0.299 R + 0.587 G + 0.114 B.
        {"Grey", {88, 88, 88, 255}, {58, 58, 58, 255}, 3},
        // Sepia: the rows (0.393, 0.769, 0.189), (0.349, 0.686, 0.168), (0.272, 0.534, 0.131).
        {"Sepia", {117, 104, 81, 255}, {84, 75, 58, 255}, 3},
        {"Negative", {55, 215, 215, 255}, {215, 215, 55, 255}, 3},
        // Cells of 4 × 4 texels at factor 0.5 (the longer side of the part shown, 64 texels, in
        // 16 cells): column 30 shows the centre of cells 28 to 31, where red column 29 meets blue
        // column 30, half of each.
        {"Pixel", {200, 40, 40, 255}, {120, 40, 120, 255}, 3},
        {"None", {200, 40, 40, 255}, {40, 40, 200, 255}, 3},
    };
    const eng::Vec2 red = atColumn(15), edge = atColumn(30.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tap(kFilters + c.button);
        const uitest::Frame f = frame();
        fxtest::expectColor(f.at(static_cast<int>(red.x), static_cast<int>(red.y)), c.red, "red part", c.tolerance);
        fxtest::expectColor(f.at(static_cast<int>(edge.x), static_cast<int>(edge.y)), c.edge, "beside the edge",
                            c.tolerance);
    }
    // Blur: the first blue columns take in red from across the edge; the middle of the red part
    // stays red.
    tap(kFilters + std::string("Blur"));
    const uitest::Frame f = frame();
    const uitest::Rgba blurred = f.at(static_cast<int>(edge.x), static_cast<int>(edge.y));
    EXPECT_GT(blurred[0], 60) << "red taken in";
    EXPECT_LT(blurred[2], 190) << "less blue";
    fxtest::expectColor(f.at(static_cast<int>(red.x), static_cast<int>(red.y)), {200, 40, 40, 255}, "red part");
}

TEST_F(PhotoFiltersTest, BeatReactionsComeWithTheirFilterAndGoWithTheNext) {
    startRendering();
    auto* layer = find(kLayer);
    auto* photos = layer->getComponent<FilterCheckScript>();
    ASSERT_EQ(photos->obj.size(), 6u);
    auto scaleOn = [&](std::size_t i) { return photos->obj[i]->getComponent<AudioSyncScale>()->enabled(); };
    auto effectOn = [&](std::size_t i) { return photos->obj[i]->getComponent<eng::UIEffect>()->enabled(); };
    auto* shake = layer->getComponent<AudioSyncShake>();
    struct Case {
        const char* button;
        bool scale, shake, effect;
        eng::EffectMode mode;
    };
    const Case cases[] = {
        {"Pulse", true, false, true, eng::EffectMode::Grayscale},
        {"Grey", false, false, true, eng::EffectMode::Grayscale},
        {"Shake", false, true, true, eng::EffectMode::Sepia},
        {"None", false, false, false, eng::EffectMode::Sepia},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        play(1);
        tap(kFilters + c.button);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(scaleOn(i), c.scale) << "photo " << i;
            EXPECT_EQ(effectOn(i), c.effect) << "photo " << i;
            if (c.effect) EXPECT_EQ(photos->obj[i]->getComponent<eng::UIEffect>()->effectMode, c.mode);
            EXPECT_EQ(photos->obj[i]->transform.localScale.x, 1) << "photo " << i;
        }
        EXPECT_EQ(shake->enabled(), c.shake);
        if (c.shake) {
            ASSERT_EQ(shake->_effectArr.size(), 6u);
            for (std::size_t i = 0; i < 6; ++i)
                EXPECT_EQ(shake->_effectArr[i].get(), photos->obj[i]->getComponent<eng::UIEffect>());
            EXPECT_FLOAT_EQ(shake->magnitude, 12);
        }
        if (c.scale) {
            auto* scale = photos->obj[2]->getComponent<AudioSyncScale>();
            EXPECT_FLOAT_EQ(scale->beatScale.x, 1.1f);
            EXPECT_EQ(scale->_effect.get(), photos->obj[2]->getComponent<eng::UIEffect>())
                << "the reactor drives the photo's own effect";
        }
        // Each filter starts playback from the beginning.
        EXPECT_LT(controller->video_audioSource->time(), 0.1f);
    }
}

// The filter buttons preview their filter on the first photo while shown.
TEST_F(PhotoFiltersTest, ButtonsPreviewOnTheFirstPhoto) {
    startRendering();
    auto* grey = find(kFilters + "Grey/Source")->getComponent<eng::RawImage>();
    auto* first = controller->selectImgsList.at(0).selectedImgs.at(0).get();
    ASSERT_TRUE(first->texture);
    EXPECT_EQ(grey->texture, first->texture);
    tap(kEditor + "/VideoEditing/BottomBtn/PhotoTab");
    EXPECT_FALSE(grey->texture) << "cleared when hidden";
}

// A photo of a disc, picked and cropped as it opens: every filter draws it as round as it is, as
// large and in the same place as without a filter; each filter button's preview shows it round.
TEST_F(PhotoFiltersTest, EveryFilterKeepsTheDiscRoundAndInPlace) {
    startRendering();
    const fs::path disc = site.path() / "disc.png";
    writeDiscPhoto(disc);
    pickIntoFirstSlotAndOpenBeats(disc);
    const PixelBox stage = boxOf(*find(kEditor + "/TemplateAnchor/Stage"), 2);
    auto drawnDisc = [&](const uitest::Frame& f, bool light) {
        const PixelBox box = boxOf(*find(kLayer + "/Mask0/Photo0"), 2, &stage);
        const auto [x, y] = centreOf(box);
        return discAround(f, box, x, y, light);
    };
    struct Case {
        const char* button;
        bool light;         // the disc drawn light on dark
        double sizeWithin;  // the tolerance of its width against the width without a filter
    };
    const Case cases[] = {
        {"None", false, 0.03},
        {"Grey", false, 0.03},
        {"Sepia", false, 0.03},
        {"Negative", true, 0.03},
        // Square cells of a 16th of the photo's longer side, about a fifth of the disc: its
        // edges fall to whole cells, alike on both sides of the middle.
        {"Pixel", false, 0.25},
        {"Blur", false, 0.03},
        {"Pulse", false, 0.03},
        {"Shake", false, 0.03},
    };
    // On the photo layer as it opens (the photo in a frame of its own shape), then under a
    // transition (the photo cut to the stage's narrower shape).
    for (const char* transition : {"", "Zoom"}) {
        SCOPED_TRACE(*transition ? transition : "no transition");
        if (*transition) tap(kEditor + "/VideoEditing/BeatSelection/TransitionList/" + transition);
        tap(kFilters + std::string("None"));
        const DiscShape plain = drawnDisc(frame(), false);
        ASSERT_GT(plain.width, 100) << plain.text();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            tap(kFilters + c.button);
            const uitest::Frame f = frame();
            const DiscShape shape = drawnDisc(f, c.light);
            SCOPED_TRACE(shape.text());
            EXPECT_NEAR(shape.ratio(), 1.0, 0.03);
            EXPECT_NEAR(shape.width, plain.width, plain.width * c.sizeWithin) << "as large as without a filter";
            EXPECT_NEAR(shape.centreX, plain.centreX, 3) << "the framing kept";
            EXPECT_NEAR(shape.centreY, plain.centreY, 3) << "the framing kept";
            if (HasFailure()) keepFrame(f, std::string("filter_") + c.button + transition + ".png");
        }
    }
    // The previews: each button's filter on the disc, cut to the preview's square, which sits in
    // the button's top part above its label (a beat reaction at rest leaves it there).
    play(1);
    const uitest::Frame f = frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " preview");
        const PixelBox box = boxOf(*find(kFilters + c.button), 1);
        const DiscShape shape = discAround(f, box, centreOf(box)[0], box.y1 - 35, c.light);
        SCOPED_TRACE(shape.text());
        EXPECT_GT(shape.width, 15);
        // About 25 pixels across: a pixel either way at each edge, a cell at the pixel filter's.
        EXPECT_LE(std::abs(shape.width - shape.height), c.sizeWithin > 0.05 ? 4 : 2);
    }
    if (HasFailure()) keepFrame(f, "filter_previews.png");
}

}  // namespace

namespace {

// A transition chosen by a tap on its button: its 30 s clip is stretched over the 60 s song
// (speed 0.5), so the photo layer's transition time runs at half the music's, from its start.
TEST_F(PhotoFiltersTest, ATransitionSpansTheSong) {
    startWith({{.asset = "looks"}});
    open("looks");
    tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    play(3);
    EXPECT_NEAR(controller->GetCurrentAnimationTime(), controller->video_audioSource->time(), 0.1)
        << "before: the clip at its own speed";
    const std::string button = kEditor + "/VideoEditing/BeatSelection/TransitionList/Slideshow";
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again ? "tapped again" : "first tap");
        tap(button);
        EXPECT_EQ(controller->currentTransitionName, "None");
        EXPECT_LT(controller->GetCurrentAnimationTime(), 0.1f) << "restarted from its start";
        EXPECT_LT(controller->video_audioSource->time(), 0.1f) << "playback restarted";
        play(4);
        EXPECT_NEAR(controller->GetCurrentAnimationTime(), controller->video_audioSource->time() / 2, 0.1);
    }
    // Photo 0 shows for the first 5 s of the clip, now the first 10 s of the song.
    play(3);
    EXPECT_TRUE(shown(kLayer + "/Mask0/Photo0"));
    EXPECT_FALSE(shown(kLayer + "/Mask1/Photo1"));
}

}  // namespace
