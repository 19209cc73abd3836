// Clips: values sampled at known times for every key kind and wrap mode, fields of every kind
// written through the legacy component, active keys, and events called once per crossing.

#include <gtest/gtest.h>

#include "animation/AnimationTestSupport.h"
#include "engine/Time.h"
#include "engine/animation/Animation.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

using namespace testsupport;

namespace {

// A JSON syntax error throws the parser's own exception, not eng::FieldError, so the refusal test
// below only accepts text that parses and is then turned down by the clip reader.
std::shared_ptr<eng::AnimationClip> clipOf(const char* json) {
    return eng::AnimationClip::fromJson(nlohmann::json::parse(json));
}

TEST(AnimationClipTest, SamplesEveryKeyKindUnderEveryWrapMode) {
    // Keys (0, 0), (1, 10), (2, 30) over a 2-second clip. A smooth key's slope runs through its
    // neighbours (15 at the middle key), flat at the ends.
    struct Case {
        // Put into all three keys, so a case has one mode throughout.
        const char* mode;
        eng::WrapMode wrap;
        double time;
        float expected;
    };
    using W = eng::WrapMode;
    const Case cases[] = {
        {"Linear", W::Once, 0.5, 5},
        {"Linear", W::Once, 2.5, 30},
        {"Linear", W::Once, -1, 0},
        {"Linear", W::Loop, 2.5, 5},
        {"Linear", W::Loop, 4, 0},
        {"Linear", W::PingPong, 2.5, 20},
        {"Linear", W::PingPong, 3.5, 5},
        {"Linear", W::PingPong, 4.5, 5},
        {"Linear", W::ClampForever, 7, 30},
        {"Constant", W::Once, 0.5, 0},
        {"Constant", W::Loop, 3.5, 10},
        {"Constant", W::PingPong, 2.25, 10},
        {"Constant", W::ClampForever, 2, 30},
        {"Smooth", W::Once, 0.5, 3.125},
        {"Smooth", W::Once, 1.5, 21.875},
        {"Smooth", W::Loop, 3.5, 21.875},
        {"Smooth", W::PingPong, 2.5, 21.875},
        {"Smooth", W::ClampForever, 9, 30},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"name": "c", "length": 2, "curves": [
            {"path": ".", "component": "CanvasGroup", "field": "alpha", "keys": [
              {"time": 0, "value": 0, "mode": ")") +
                                 c.mode + R"("},
              {"time": 1, "value": 10, "mode": ")" +
                                 c.mode + R"("},
              {"time": 2, "value": 30, "mode": ")" +
                                 c.mode + R"("}]}]})";
        auto clip = clipOf(json.c_str());
        // Two steps: localTime folds the time into the clip by the wrap mode, then the curve is
        // read there. No CanvasGroup takes part, so alpha values of 10 and 30 are fine.
        EXPECT_FLOAT_EQ(clip->curves[0].curve.evaluate(clip->localTime(c.time, c.wrap)), c.expected)
            << c.mode << " wrap " << static_cast<int>(c.wrap) << " at " << c.time;
    }
}

TEST(AnimationClipTest, RefusesMalformedClipsWithThePlace) {
    // Each clip is paired with a fragment its message must contain. The second row also fixes the
    // place given in the message: the key at 0.5 follows one at 1, so keys[1] of curves[0] is
    // named.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"length": 1})", "needs \"name\""},
        {R"({"name": "a", "curves": [{"component": "Image", "field": "color", "keys": [
              {"time": 1, "value": 0}, {"time": 0.5, "value": 1}]}]})",
         "curves[0]: keys[1]: key times must increase"},
        {R"({"name": "a", "curves": [{"component": "Image", "field": "color", "keys": [
              {"time": 0, "value": 0}, {"time": 1, "value": [1, 1]}]}]})",
         "same number of values"},
        {R"({"name": "a", "length": 1, "events": [{"time": 2, "method": "Recorder.bump"}]})", "outside the clip"},
        {R"({"name": "a", "events": [{"time": 0, "method": "bump"}]})", "\"Type.method\""},
        {R"({"name": "a", "wrapMode": "Sometimes"})", "Once, Loop, PingPong, ClampForever"},
        {R"({"name": "a", "speed": 2})", "unknown key 'speed'"},
    };
    for (auto& [json, message] : cases) {
        try {
            clipOf(json);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining rows still run.
            ADD_FAILURE() << "accepted " << json;
        } catch (const eng::FieldError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

struct ClipOnObjectsTest : ::testing::Test {
    // Must stay above scene, which is initialised from it; members are built in the order of
    // declaration.
    std::unique_ptr<eng::Engine> engine = makeAnimationEngine();
    eng::Scene& scene = engine->scene();
};

// Nothing calls play here: the Animation component starts its clip itself. The frame counts below
// add up, so each check depends on the runs before it.
TEST_F(ClipOnObjectsTest, WritesVectorsColoursChannelsTransformValuesAndActiveStates) {
    eng::SceneFile::loadText(scene, R"({"objects": [{"name": "Root", "components": [
      {"type": "Animation", "clip": "Move", "clips": [{"name": "Move", "length": 2, "wrapMode": "Loop",
        "curves": [
          {"path": "Photo", "component": "RectTransform", "field": "anchoredPosition",
           "keys": [{"time": 0, "value": [0, -200]}, {"time": 1, "value": [100, 0]}]},
          {"path": "Photo", "component": "Image", "field": "color",
           "keys": [{"time": 0, "value": [1, 0, 0, 1]}, {"time": 2, "value": [0, 0, 1, 0]}]},
          {"path": "Photo/Mask", "component": "Image", "field": "color.a",
           "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]},
          {"path": "Photo", "component": "Transform", "field": "localScale",
           "keys": [{"time": 0, "value": [1, 1, 1]}, {"time": 2, "value": [3, 2, 1]}]},
          {"path": "Photo", "component": "Transform", "field": "localRotation",
           "keys": [{"time": 0, "value": 0, "mode": "Constant"}, {"time": 1, "value": 90}]},
          {"component": "CanvasGroup", "field": "alpha", "keys": [{"time": 0, "value": 1}, {"time": 2, "value": 0}]}],
        "active": [{"path": "Photo/Sparkles",
                    "keys": [{"time": 0, "value": false}, {"time": 0.5, "value": true}, {"time": 1.5, "value": false}]}]}]},
      {"type": "CanvasGroup"}],
      "children": [{"name": "Photo", "components": [{"type": "RectTransform"}, {"type": "Image"}],
                    "children": [{"name": "Mask", "components": [{"type": "Image", "color": [0.5, 0.5, 0.5, 1]}]},
                                 {"name": "Sparkles"}]}]}]})",
                             "clip.json");
    auto* photo = scene.find("Root/Photo");
    auto* rt = photo->getComponent<eng::RectTransform>();
    auto* image = photo->getComponent<eng::Image>();
    auto* mask = scene.find("Root/Photo/Mask")->getComponent<eng::Image>();
    auto* sparkles = scene.find("Root/Photo/Sparkles");
    auto* group = scene.find("Root")->getComponent<eng::CanvasGroup>();

    // The clip starts in the first frame, which also advances it: 0.5 s after 8 frames.
    runFrames(*engine, 8);
    // The position keys are 1 s apart, so 0.5 s is halfway: x from 0 to 100 gives 50, y from -200
    // to 0 gives -100. The colour keys are 2 s apart, so it is only a quarter of the way there.
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 50);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, -100);
    EXPECT_FLOAT_EQ(image->color.r, 0.75f);
    EXPECT_FLOAT_EQ(image->color.b, 0.25f);
    EXPECT_FLOAT_EQ(image->color.a, 0.75f);
    // One channel changes; the others keep their values.
    EXPECT_FLOAT_EQ(mask->color.a, 0.5f);
    EXPECT_FLOAT_EQ(mask->color.r, 0.5f);
    // A quarter of the way from 1 to 3 is 1.5, and from 1 to 2 is 1.25.
    EXPECT_FLOAT_EQ(photo->transform.localScale.x, 1.5f);
    EXPECT_FLOAT_EQ(photo->transform.localScale.y, 1.25f);
    // The first key is Constant, so the angle stays 0 until the key at 1 s instead of passing
    // through 45.
    EXPECT_FLOAT_EQ(photo->transform.localRotation, 0);
    EXPECT_FLOAT_EQ(group->alpha, 0.75f);
    // The key at 0.5 already counts at exactly 0.5 s.
    EXPECT_TRUE(sparkles->activeSelf());

    runFrames(*engine, 16);  // 1.5 s
    // The last position key is at 1 s; its value holds for the rest of the clip.
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 100);
    EXPECT_FLOAT_EQ(photo->transform.localRotation, 90);
    EXPECT_FALSE(sparkles->activeSelf());
    runFrames(*engine, 12);  // 2.25 s: the loop started again
    // 36 frames are 2.25 s, which the loop folds to 0.25 s, a quarter of the way to 100.
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 25);
    // The key at 0 applies again after the wrap, so the object is still off until 0.5 s into the
    // second round.
    EXPECT_FALSE(sparkles->activeSelf());
    runFrames(*engine, 8);  // 2.75 s
    EXPECT_TRUE(sparkles->activeSelf());
}

TEST_F(ClipOnObjectsTest, EventsFireOncePerCrossingAlsoWhenAFrameStepsOverSeveral) {
    eng::SceneFile::loadText(scene, R"({"objects": [{"name": "Root", "components": [
      {"type": "Recorder"},
      {"type": "Animation", "playAutomatically": false, "clips": [{"name": "Beat", "length": 1, "wrapMode": "Loop",
        "events": [{"time": 0, "method": "Recorder.add", "arg": 1000},
                   {"time": 0.25, "method": "Recorder.add", "arg": 1},
                   {"time": 0.75, "path": ".", "method": "Recorder.add", "arg": 100}]},
        {"name": "End", "length": 0.5, "events": [{"time": 0.5, "method": "Recorder.add", "arg": 7}]}]}]}]})",
                             "events.json");
    auto* recorder = scene.find("Root")->getComponent<Recorder>();
    auto* anim = scene.find("Root")->getComponent<eng::Animation>();
    ASSERT_TRUE(anim->play("Beat"));
    runFrames(*engine, 16);  // (0, 1]: 0 at the start, 0.25, 0.75 and 1 (the loop's 0 again)
    EXPECT_EQ(recorder->counter, 1000 + 1 + 100 + 1000);
    // This frame covers 1 to 1.0625 s. The event at 1 was called in the frame that ended there and
    // must not be called again.
    runFrames(*engine, 1);
    EXPECT_EQ(recorder->counter, 2101);
    // One frame of 1.25 s from 1.0625: 1.25, 1.75, 2, 2.25.
    eng::Time::setTimeScale(20);
    // At scale 20 a frame of 1/16 s counts as 1.25 s and ends at 2.3125 s.
    runFrames(*engine, 1);
    eng::Time::setTimeScale(1);
    EXPECT_EQ(recorder->counter, 2101 + 1 + 100 + 1000 + 1);

    // A clip played once calls the event at its end once, also when the frame steps past it.
    recorder->counter = 0;
    ASSERT_TRUE(anim->play("End"));
    eng::Time::setTimeScale(40);
    // At scale 40 each frame counts as 2.5 s. The first steps past the end at 0.5 s, the second
    // shows that the event is not repeated. Only 7 is added, so Beat no longer runs.
    runFrames(*engine, 2);
    eng::Time::setTimeScale(1);
    EXPECT_EQ(recorder->counter, 7);
    // End names no wrapMode and stops by itself after one pass.
    EXPECT_FALSE(anim->isPlaying("End"));

    // Running back and forth, an inner moment is passed twice per period, the turns once.
    auto pingPong = clipOf(R"({"name": "p", "length": 1, "wrapMode": "PingPong",
        "events": [{"time": 0.25, "method": "R.a"}, {"time": 1, "method": "R.b"}]})");
    std::vector<const eng::AnimationEvent*> due;
    // A length of 1 gives a period of 2, so 0 to 4 is two full periods. The clip is asked directly
    // and no object plays it, so the methods R.a and R.b need not exist.
    pingPong->eventsCrossed(0, 4, true, eng::WrapMode::PingPong, due);
    std::string order;
    // The last letter of the method name stands for the event. The pointers in due own nothing, so
    // pingPong must stay alive while they are read.
    for (auto* e : due) order += e->method.back();
    EXPECT_EQ(order, "abaaba");  // 0.25, 1, 1.75, 2.25, 3, 3.75
}

}  // namespace
