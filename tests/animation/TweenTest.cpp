// Tweens: easing values at known progress, UI values moved frame by frame on scaled and
// unscaled time, and handles that stop, complete, and end with their object.

#include <gtest/gtest.h>

#include <cmath>

#include "animation/AnimationTestSupport.h"
#include "engine/Time.h"
#include "engine/animation/Tween.h"
#include "engine/ui/Image.h"

using namespace testsupport;

namespace {

// Each row is checked against a value worked out by hand, then both ends of the curves are checked
// in a loop, where the table has no rows.
TEST(EasingTest, GivesKnownValuesAndMeetsBothEnds) {
    using E = eng::Ease;
    // This is both sin and cos of 45 degrees, so InSine at 0.5 is 1 - s, and InOutSine at 0.25 is
    // half of that.
    const float s = std::sqrt(0.5f);
    // The Out rows mirror the In rows: OutBack at 0.5 is 1 - (-0.0876975) = 1.0876975. InOutCubic
    // at 0.75 is 1 - 4 * 0.25^3 = 0.9375. The last row passes a progress of 2 and expects 1, so
    // progress past the end is clamped.
    const struct {
        E ease;
        float t, expected;
    } cases[] = {
        {E::Linear, 0.25f, 0.25f},       {E::InQuad, 0.5f, 0.25f},           {E::OutQuad, 0.5f, 0.75f},
        {E::InOutQuad, 0.25f, 0.125f},   {E::InCubic, 0.5f, 0.125f},         {E::OutCubic, 0.5f, 0.875f},
        {E::InOutCubic, 0.75f, 0.9375f}, {E::OutQuint, 0.5f, 0.96875f},      {E::InSine, 0.5f, 1 - s},
        {E::OutSine, 0.5f, s},           {E::InOutSine, 0.25f, (1 - s) / 2}, {E::InBack, 0.5f, -0.0876975f},
        {E::OutBack, 0.5f, 1.0876975f},  {E::InElastic, 0.5f, -0.015625f},   {E::OutElastic, 0.5f, 1.015625f},
        {E::OutBounce, 0.5f, 0.765625f}, {E::InOutExpo, 0.5f, 0.5f},         {E::Linear, 2.0f, 1.0f},
    };
    for (auto& c : cases)
        EXPECT_NEAR(eng::ease(c.ease, c.t), c.expected, 1e-5) << static_cast<int>(c.ease) << " at " << c.t;
    // Relies on the enumerators running from 0 without gaps up to InOutBounce; one declared after
    // it would not be checked here.
    for (int e = 0; e <= static_cast<int>(E::InOutBounce); ++e) {
        // Near zero this comparison leaves practically no tolerance, so a curve built on 2^-10,
        // about 0.001, must still return 0 at the start.
        EXPECT_FLOAT_EQ(eng::ease(static_cast<E>(e), 0), 0) << e;
        EXPECT_FLOAT_EQ(eng::ease(static_cast<E>(e), 1), 1) << e;
    }
}

// The members are initialized in the order they are declared, so the engine must come before the
// scene, and the panel before its components.
struct TweenTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = makeAnimationEngine();
    eng::Scene& scene = engine->scene();
    eng::GameObject* panel = scene.createObject("Panel");
    eng::RectTransform* rt = panel->addComponent<eng::RectTransform>();
    eng::CanvasGroup* group = panel->addComponent<eng::CanvasGroup>();
    eng::Image* image = panel->addComponent<eng::Image>();
    // The time scale is static, and one test leaves it at 2; this runs while the engine member
    // still exists.
    void TearDown() override { eng::Time::setTimeScale(1); }
};

TEST_F(TweenTest, MovesUiValuesAlongTheirCurvesFrameByFrame) {
    int completed = 0;
    rt->anchoredPosition = {-100, 20};
    auto move = eng::Tween::anchoredPosition(*rt, {100, 20}, 1,
                                             {.ease = eng::Ease::Linear, .onComplete = [&] { ++completed; }});
    auto fade = eng::Tween::alpha(*group, 0, 0.5f, {.ease = eng::Ease::InQuad});
    auto tint = eng::Tween::color(*image, {0, 0, 1, 0}, 1, {.ease = eng::Ease::OutCubic});
    // The delay comes before the duration: this runs from 0.25 s to 0.75 s, so at 0.5 s it is
    // halfway.
    auto grow = eng::Tween::scale(*rt, {2, 2, 1}, 0.5f, {.ease = eng::Ease::OutBack, .delay = 0.25f});
    EXPECT_TRUE(move.isPlaying());
    // Each frame lasts 1/16 s. The linear move is then a quarter done: -100 + 0.25 * 200 = -50.
    runFrames(*engine, 4);  // 0.25 s
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, -50);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, 20);
    EXPECT_FLOAT_EQ(group->alpha, 0.75f);  // InQuad at 0.5: a quarter of the way
    // Red goes from 1 to 0, and OutCubic at 0.25 is 1 - 0.75^3 = 0.578125, which leaves 0.421875.
    EXPECT_FLOAT_EQ(image->color.r, 1 - (1 - 0.75f * 0.75f * 0.75f));
    EXPECT_FLOAT_EQ(panel->transform.localScale.x, 1);  // still waiting
    runFrames(*engine, 4);                              // 0.5 s
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_FALSE(fade.isPlaying());
    EXPECT_NEAR(panel->transform.localScale.x, 1 + eng::ease(eng::Ease::OutBack, 0.5f), 1e-5);  // overshoots
    runFrames(*engine, 8);  // 1 s: everything at its end, completion once
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 100);
    EXPECT_EQ(image->color, (eng::Color{0, 0, 1, 0}));
    EXPECT_FLOAT_EQ(panel->transform.localScale.x, 2);
    EXPECT_EQ(completed, 1);
    // Frames past the end must not call onComplete a second time.
    runFrames(*engine, 4);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(move.isPlaying());
}

TEST_F(TweenTest, RunsOnScaledOrUnscaledTime) {
    auto scaled = eng::Tween::fade(*image, 0, 1, {.ease = eng::Ease::Linear});
    auto unscaled = eng::Tween::alpha(*group, 0, 1, {.ease = eng::Ease::Linear, .unscaledTime = true});
    // Set after both tweens were created, so the scale has to be read as they run, not when they
    // start.
    eng::Time::setTimeScale(0);  // a paused scene: only the unscaled tween moves
    runFrames(*engine, 8);
    EXPECT_FLOAT_EQ(image->color.a, 1);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    eng::Time::setTimeScale(2);
    // These 0.25 s count double for the scaled tween, taking it to 0.5; the unscaled one reaches
    // 0.75 s in total, so its alpha is 0.25.
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(image->color.a, 0.5f);
    EXPECT_FLOAT_EQ(group->alpha, 0.25f);
}

TEST_F(TweenTest, StopsCompletesAndEndsWithItsObject) {
    auto x = eng::Tween::anchoredPositionX(*rt, 80, 1, {.ease = eng::Ease::Linear});
    runFrames(*engine, 4);
    x.stop();
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 20);  // stopped where it was
    EXPECT_FALSE(x.isPlaying());
    x.complete();  // a stopped tween stays stopped
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 20);

    int completed = 0;
    auto jump = eng::Tween::alpha(*group, 0.2f, 10, {.onComplete = [&] { ++completed; }});
    // No frame has run yet: complete() itself writes the end value and calls onComplete before it
    // returns, whatever is left of the 10 s.
    jump.complete();
    EXPECT_FLOAT_EQ(group->alpha, 0.2f);
    EXPECT_EQ(completed, 1);

    // Destroying the object ends its tweens; the handle outlives it harmlessly.
    auto gone = eng::Tween::scale(*rt, {3, 3, 1}, 1, {.onComplete = [&] { ++completed; }});
    runFrames(*engine, 2);
    // From here on the test leaves the panel and its component pointers alone. A tween ended this
    // way does not count as completed, so the counter stays at 1 even after complete() on its
    // handle.
    scene.destroy(panel);
    runFrames(*engine, 2);
    EXPECT_FALSE(gone.isPlaying());
    gone.complete();
    EXPECT_EQ(completed, 1);

    // On an inactive object a tween cannot run: it ends at its end value at once.
    auto* hidden = scene.createObject("Hidden");
    auto* hiddenGroup = hidden->addComponent<eng::CanvasGroup>();
    hidden->setActive(false);
    // The object is already inactive here, so the end value and the callback both come from within
    // this call, without a frame.
    auto now = eng::Tween::alpha(*hiddenGroup, 0, 1, {.onComplete = [&] { ++completed; }});
    EXPECT_FLOAT_EQ(hiddenGroup->alpha, 0);
    EXPECT_FALSE(now.isPlaying());
    EXPECT_EQ(completed, 2);
}

}  // namespace
