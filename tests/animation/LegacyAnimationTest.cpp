// The legacy animation component: play, stop, isPlaying, per-clip states (time, normalized
// time, speed, enabled) and wrap modes, as the photo layer's transitions use them.

#include <gtest/gtest.h>

#include "animation/AnimationTestSupport.h"
#include "engine/animation/Animation.h"
#include "engine/ui/Canvas.h"

using namespace testsupport;

namespace {

struct LegacyAnimationTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = makeAnimationEngine();
    eng::Scene& scene = engine->scene();
    eng::Animation* anim = nullptr;
    eng::CanvasGroup* group = nullptr;
    void SetUp() override {
        eng::SceneFile::loadText(scene, R"({"objects": [{"name": "Layer", "components": [{"type": "CanvasGroup"},
          {"type": "Animation", "playAutomatically": false, "clips": [
            {"name": "Fade", "length": 0.5, "curves": [{"component": "CanvasGroup", "field": "alpha",
              "keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 1}]}]},
            {"name": "Slide", "length": 1, "wrapMode": "Loop", "curves": [{"component": "Transform", "field": "localPosition.x",
              "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 100}]}]},
            {"name": "Hold", "length": 0.25, "wrapMode": "ClampForever", "curves": [{"component": "Transform", "field": "localScale.y",
              "keys": [{"time": 0, "value": 1}, {"time": 0.25, "value": 2}]}]}]}]}]})",
                                 "layer.json");
        anim = scene.find("Layer")->getComponent<eng::Animation>();
        group = scene.find("Layer")->getComponent<eng::CanvasGroup>();
    }
    float x() { return scene.find("Layer")->transform.localPosition.x; }
};

TEST_F(LegacyAnimationTest, PlayStopIsPlayingAndPerClipStates) {
    ASSERT_EQ(anim->states().size(), 3u);
    EXPECT_EQ(anim->states()[1].name, "Slide");  // in the order of the clips
    EXPECT_FALSE(anim->isPlaying());
    runFrames(*engine, 2);
    EXPECT_FALSE(anim->isPlaying());  // playAutomatically off

    ASSERT_TRUE(anim->play("Fade"));
    EXPECT_TRUE(anim->isPlaying("Fade"));
    EXPECT_FLOAT_EQ(group->alpha, 0);
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(static_cast<float>(anim->state("Fade")->time), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(anim->state("Fade")->normalizedTime()), 0.5f);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    // Playing a clip that plays goes on; once it ends it stops and leaves its last frame.
    ASSERT_TRUE(anim->play("Fade"));
    runFrames(*engine, 4);
    EXPECT_FALSE(anim->isPlaying("Fade"));
    EXPECT_FLOAT_EQ(group->alpha, 1);

    // play stops the others; a state's speed stretches it (the transitions' 30 ÷ song length).
    ASSERT_TRUE(anim->play("Slide"));
    anim->state("Slide")->speed = 0.5f;
    runFrames(*engine, 8);
    EXPECT_FLOAT_EQ(x(), 25);
    ASSERT_TRUE(anim->play("Hold"));
    EXPECT_FALSE(anim->isPlaying("Slide"));
    EXPECT_EQ(anim->state("Slide")->time, 0);
    runFrames(*engine, 8);
    EXPECT_TRUE(anim->isPlaying("Hold"));  // ClampForever keeps playing at its last frame
    EXPECT_FLOAT_EQ(scene.find("Layer")->transform.localScale.y, 2);
    EXPECT_FLOAT_EQ(x(), 25);  // what Slide left

    // A clip's state may loop by its own wrap mode.
    anim->state("Fade")->wrapMode = eng::WrapMode::PingPong;
    ASSERT_TRUE(anim->play("Fade"));
    runFrames(*engine, 12);  // 0.75 s: back at the middle
    EXPECT_TRUE(anim->isPlaying("Fade"));
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);

    anim->stop();
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->state("Fade")->time, 0);
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);  // stopping leaves the values where they are
    EXPECT_FALSE(anim->play("Nope"));
    EXPECT_EQ(anim->state("Nope"), nullptr);
    EXPECT_EQ(anim->state("Fade")->weight, 1);
}

TEST_F(LegacyAnimationTest, PlaysItsClipAutomaticallyAndStopsWhileDisabled) {
    anim->clip = "Slide";
    anim->playAutomatically = true;
    // A clip added by code under a name of its own.
    anim->addClip(eng::AnimationClip::fromJson(nlohmann::json::parse(R"({"name": "x", "length": 1})")), "Empty");
    runFrames(*engine, 4);  // started in the first frame
    EXPECT_TRUE(anim->isPlaying("Slide"));
    EXPECT_FLOAT_EQ(x(), 25);
    anim->setEnabled(false);
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(x(), 25);
    anim->setEnabled(true);
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(x(), 50);
    EXPECT_EQ(anim->getClipCount(), 4);
    EXPECT_NE(anim->state("Empty"), nullptr);
}

}  // namespace
