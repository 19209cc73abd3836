// The burn-off dissolve drawn headless at 30 frames per second: a red picture with a label child
// burns from cut-off 0 to 1 over EffectLength (0.75 s: 23 frames of 1/30 s), fewer of its pixels
// drawn as the cut-off rises, its label hidden meanwhile; then everything is back, the callback
// runs once and onBurnComplete is raised. A Begin during a burn is ignored.

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "effects/EffectTestSupport.h"
#include "themes/BurnEffect.h"
#include "engine/ui/RawImage.h"

using namespace fxtest;

namespace {

// Pixels of the 100 × 100 image at (50, 50) that show its red (the glow band and the burnt-off
// part do not).
int redPixels(const Frame& f) {
    int n = 0;
    for (int y = 50; y < 150; ++y)
        for (int x = 50; x < 150; ++x) {
            const Rgba c = f.at(x, y);
            if (c[0] > 200 && c[1] < 40 && c[2] < 40) ++n;
        }
    return n;
}

TEST(BurnEffect, BurnsOffOverItsLengthAndComesBack) {
    registerAppComponents();
    RenderedScene r;
    r.load(uitest::canvasWith(R"([{"name": "Card", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "anchoredPosition": [50, 50], "sizeDelta": [100, 100]},
        {"type": "RawImage"},
        {"type": "BurnEffect", "BurnoffShader": {"shader": "UI/Burn", "floats": {"_NoiseScale": 8}},
         "BoarderColor": [1, 1, 0, 1]}],
        "children": [{"name": "Label", "components": [{"type": "RectTransform"}]}]}])"));
    auto& burn = r.get<UI::BurnEffect>("Canvas/Card");
    {
        std::vector<std::uint8_t> red(64 * 64 * 4, 0);
        for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
        r.get<eng::RawImage>("Canvas/Card").texture =
            std::make_shared<eng::Texture2D>(64, 64, std::move(red), "red card");
    }
    eng::GameObject* label = &r.object("Canvas/Card/Label");
    int completions = 0;
    auto completed = burn.onBurnComplete.addListener([&] { ++completions; });

    // Frame 1: the component starts and so begins a burn; the routine waits one frame.
    Frame f = r.frame();
    ASSERT_TRUE(burn.isBurning());
    int ignoredCallbacks = 0;
    burn.Begin([&] { ++ignoredCallbacks; });  // during a burn: ignored
    ASSERT_TRUE(burn.material());
    EXPECT_EQ(burn.material()->getColor("_Boarder"), (eng::Color{1, 1, 0, 1}));
    EXPECT_EQ(burn.material()->getColor("_Tint"), (eng::Color{1, 1, 1, 1}));
    EXPECT_NE(burn.material(), burn.BurnoffShader) << "the image draws a copy";

    std::vector<float> cutoffs;
    std::vector<int> drawn;
    bool labelHidden = true;
    for (int i = 0; i < 40 && burn.isBurning(); ++i) {
        f = r.frame();
        if (!burn.isBurning()) break;
        cutoffs.push_back(burn.material()->getFloat("_Cutoff"));
        drawn.push_back(redPixels(f));
        labelHidden = labelHidden && !label->activeSelf();
    }
    // 0 in the frame that hides the children, then 1/30 ÷ 0.75 a frame up to 1.
    ASSERT_EQ(cutoffs.size(), 23u) << ::testing::PrintToString(cutoffs);
    EXPECT_FLOAT_EQ(cutoffs[0], 0.0f);
    for (std::size_t i = 1; i < cutoffs.size(); ++i) EXPECT_NEAR(cutoffs[i], static_cast<float>(i) / 22.5f, 1e-4f);
    EXPECT_TRUE(labelHidden) << "the label is hidden during the burn";
    EXPECT_GT(drawn.front(), 9500) << "nearly all red at cut-off 0";
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_LE(drawn[i], drawn[i - 1]) << "a burnt point stays burnt, frame " << i;
    EXPECT_LT(drawn[11], drawn.front() * 3 / 4) << "much burnt off at cut-off 0.49";
    EXPECT_LT(drawn.back(), 1000) << "nearly nothing left near cut-off 1";

    EXPECT_FLOAT_EQ(burn.material()->getFloat("_Cutoff"), 0.0f);
    EXPECT_TRUE(label->activeSelf()) << "the label is back";
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(ignoredCallbacks, 0);
    EXPECT_GT(redPixels(r.frame()), 9500) << "the whole card drawn again";

    // A second burn, begun by the user of the component, calls its callback once.
    int callbacks = 0;
    burn.Begin([&] { ++callbacks; });
    for (int i = 0; i < 30; ++i) r.frame();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(completions, 2);
}

}  // namespace
