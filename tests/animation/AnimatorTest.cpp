// The animator: transitions on triggers, bools, exit times and from any state, crossfades,
// play(state, layer, normalizedTime), clip information, and an animator read from a scene file
// (controller and clips inline) animating a field frame by frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "animation/AnimationTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Canvas.h"

using namespace testsupport;

namespace {

struct AnimatorTest : ::testing::Test {
    // Declared before scene, which is initialised from it. Each test gets a fixture of its own, so
    // objects and counters do not carry over.
    std::unique_ptr<eng::Engine> engine = makeAnimationEngine();
    eng::Scene& scene = engine->scene();
    // The controller text goes into the scene unquoted and must therefore be a JSON object. Curves
    // and events without a path act on Root itself, which is why it also carries a CanvasGroup and
    // a Recorder.
    eng::Animator* load(const std::string& controller) {
        eng::SceneFile::loadText(scene,
                                 R"({"objects": [{"name": "Root", "components": [{"type": "CanvasGroup"},
                                   {"type": "Recorder"}, {"type": "Animator", "controller": )" +
                                     controller + R"(}]}]})",
                                 "animator.json");
        return scene.find("Root")->getComponent<eng::Animator>();
    }
    float alpha() { return scene.find("Root")->getComponent<eng::CanvasGroup>()->alpha; }
    // Layer 0 only. During a crossfade this is already the state being entered, as the check after
    // setBool shows.
    std::string stateName(eng::Animator* a) { return a->getCurrentAnimatorStateInfo(0).name; }
};

TEST_F(AnimatorTest, MovesOnTriggersExitTimesAndBoolsWithCrossfades) {
    // Alpha tells the states apart: Idle holds 0, Show rises from 0 to 1 in 0.5 s, and Hold holds
    // 1. Show has speed 1.5 and leaves at its end without a condition.
    auto* a = load(R"({
      "parameters": [{"name": "Show", "type": "Trigger"}, {"name": "back", "type": "Bool"}],
      "clips": [
        {"name": "Idle", "length": 1, "wrapMode": "Loop",
         "curves": [{"component": "CanvasGroup", "field": "alpha", "keys": [{"time": 0, "value": 0}]}]},
        {"name": "Show", "length": 0.5,
         "curves": [{"component": "CanvasGroup", "field": "alpha", "keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 1}]}]},
        {"name": "Hold", "length": 1, "wrapMode": "Loop",
         "curves": [{"component": "CanvasGroup", "field": "alpha", "keys": [{"time": 0, "value": 1}]}],
         "events": [{"time": 0, "method": "Recorder.add", "arg": 1}]}],
      "layers": [{"defaultState": "Idle", "states": [
        {"name": "Idle", "clip": "Idle"},
        {"name": "Show", "clip": "Show", "speed": 1.5, "transitions": [{"to": "Hold", "exitTime": 1}]},
        {"name": "Hold", "clip": "Hold",
         "transitions": [{"to": "Idle", "conditions": [{"parameter": "back", "mode": "If"}], "duration": 0.25}]}],
        "anyState": [{"to": "Show", "conditions": [{"parameter": "Show"}], "canTransitionToSelf": false}]}]})");
    auto* recorder = scene.find("Root")->getComponent<Recorder>();
    runFrames(*engine, 4);
    EXPECT_EQ(stateName(a), "Idle");
    // Four frames are 0.25 s of a clip 1 s long.
    EXPECT_FLOAT_EQ(a->getCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);

    // A trigger that is reset before the next frame does nothing.
    a->setTrigger("Show");
    a->resetTrigger("Show");
    runFrames(*engine, 1);
    EXPECT_EQ(stateName(a), "Idle");

    a->setTrigger("Show");
    runFrames(*engine, 1);  // 1.5 × 1/16 s into Show
    EXPECT_EQ(stateName(a), "Show");
    // The transition takes no time of its own, so the whole frame plays in Show: 1.5 / 16 =
    // 0.09375 s of a 0.5 s clip is 0.1875. Alpha runs from 0 to 1 over the same clip and has the
    // same value.
    EXPECT_FLOAT_EQ(a->getCurrentAnimatorStateInfo(0).normalizedTime, 0.1875f);
    EXPECT_FLOAT_EQ(alpha(), 0.1875f);

    // Show reaches its end within the 5th frame from there; the rest of that frame plays in
    // Hold, whose event at 0 is called once. The used trigger does not bring Show back.
    runFrames(*engine, 4);
    // Five frames in all have played 5 × 0.09375 = 0.46875 s, just short of 0.5.
    EXPECT_EQ(stateName(a), "Show");
    runFrames(*engine, 1);
    EXPECT_EQ(stateName(a), "Hold");
    // Show still needs 0.03125 s of clip time, which at speed 1.5 takes about 0.0208 s. The other
    // 0.0417 s of the frame go to Hold, whose length of 1 makes that its normalized time. The
    // division by 1.5 is not exact in binary, hence the tolerance.
    EXPECT_NEAR(a->getCurrentAnimatorStateInfo(0).normalizedTime, 0.0625 - (0.5 - 0.46875) / 1.5, 1e-5);
    EXPECT_FLOAT_EQ(alpha(), 1);
    EXPECT_EQ(recorder->counter, 1);

    // A bool crossfades back to Idle over 0.25 s.
    a->setBool("back", true);
    runFrames(*engine, 1);
    EXPECT_TRUE(a->isInTransition(0));
    EXPECT_EQ(stateName(a), "Idle");
    // One frame is a quarter of the 0.25 s crossfade, so alpha is three quarters of Hold's 1 plus
    // a quarter of Idle's 0.
    EXPECT_FLOAT_EQ(alpha(), 0.75f);
    runFrames(*engine, 1);
    EXPECT_FLOAT_EQ(alpha(), 0.5f);
    // The fourth frame completes the 0.25 s, leaving Idle alone.
    runFrames(*engine, 2);
    EXPECT_FALSE(a->isInTransition(0));
    EXPECT_FLOAT_EQ(alpha(), 0);
    // Unlike a trigger, a bool is not used up by the transition it causes. Idle has no transition
    // that reads it, so the animator stays there.
    EXPECT_TRUE(a->getBool("back"));
}

TEST_F(AnimatorTest, PlayJumpsToAStateOfALayerAtANormalizedTime) {
    // The two layers write different fields, so each can be checked alone. Base names no default
    // state, and Still has no clip.
    auto* a = load(R"({
      "clips": [
        {"name": "Fade", "length": 2,
         "curves": [{"component": "CanvasGroup", "field": "alpha", "keys": [{"time": 0, "value": 0}, {"time": 2, "value": 1}]}]},
        {"name": "Spin", "length": 1, "wrapMode": "Loop",
         "curves": [{"component": "Transform", "field": "localRotation", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 360}]}]}],
      "layers": [
        {"name": "Base", "states": [{"name": "Fade", "clip": "Fade"}, {"name": "Still"}]},
        {"name": "Top", "defaultState": "None", "states": [{"name": "None"}, {"name": "Spin", "clip": "Spin"}]}]})");
    auto* root = scene.find("Root");
    // Half of a turn from 0 to 360 is 180. No frame runs before the check, so play itself must
    // write the value.
    a->play("Spin", 1, 0.5f);
    EXPECT_FLOAT_EQ(root->transform.localRotation, 180);  // written at once
    const auto info = a->getCurrentAnimatorStateInfo(1);
    EXPECT_EQ(info.name, "Spin");
    EXPECT_TRUE(info.isName("Spin"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.5f);
    EXPECT_FLOAT_EQ(info.length, 1);
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(a->getCurrentAnimatorClipInfo(1).size(), 1u);
    EXPECT_EQ(a->getCurrentAnimatorClipInfo(1)[0].clip->name, "Spin");
    // Base was told nothing and still plays Fade, its first state.
    EXPECT_EQ(a->getCurrentAnimatorClipInfo(0)[0].clip->name, "Fade");

    // Unknown states, and states of another layer, change nothing.
    a->play("Nope");
    // Spin exists, but in layer 1; asking layer 0 for it must not restart it at 0 where it is
    // running.
    a->play("Spin", 0, 0);
    EXPECT_EQ(a->getCurrentAnimatorStateInfo(1).normalizedTime, 0.5f);

    runFrames(*engine, 4);
    // 0.25 s takes Spin from 0.5 to 0.75 of its turn. Fade has run the same 0.25 s from its start,
    // an eighth of its 2 s.
    EXPECT_FLOAT_EQ(root->transform.localRotation, 270);
    EXPECT_FLOAT_EQ(alpha(), 0.125f);
    a->play("Fade", -1, 0.5f);  // the first layer that has it
    EXPECT_FLOAT_EQ(alpha(), 0.5f);
    // The animator's speed applies to both layers. Four frames now count as 0.5 s: Fade goes from
    // 0.5 to 0.75, and Spin from 0.75 to 1.25, which the loop folds to 0.25 or 90 degrees.
    a->speed = 2;
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(alpha(), 0.75f);
    EXPECT_FLOAT_EQ(root->transform.localRotation, 270 + 180 - 360);

    // A disabled animator stands still and goes on from there.
    a->setEnabled(false);
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(alpha(), 0.75f);
    a->setEnabled(true);
    a->play("Still");
    // A state without a clip is valid and reports an empty list.
    EXPECT_TRUE(a->getCurrentAnimatorClipInfo(0).empty());
}

// The way lyric lines drive an animator: one trigger per clip, named like it, plus "FinalOut";
// speed stretches a 1-second clip over a line.
const char* kLyricScene = R"({"objects": [{"name": "Lyrics", "components": [
  {"type": "Recorder"},
  {"type": "Animator", "controller": {
    "parameters": [{"name": "Lyric1"}, {"name": "Lyric2"}, {"name": "FinalOut"}],
    "clips": [
      {"name": "Lyric1", "length": 1, "curves": [{"path": "Line1", "component": "CanvasGroup", "field": "alpha",
        "keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 1, "mode": "Smooth"}, {"time": 1, "value": 1}]}],
        "events": [{"time": 0.5, "method": "Recorder.add", "arg": 1}]},
      {"name": "Lyric2", "length": 1, "curves": [{"path": "Line2", "component": "CanvasGroup", "field": "alpha",
        "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]}]},
      {"name": "FinalOut", "length": 1, "curves": [
        {"path": "Line1", "component": "CanvasGroup", "field": "alpha", "keys": [{"time": 0, "value": 0}]},
        {"path": "Line2", "component": "CanvasGroup", "field": "alpha", "keys": [{"time": 0, "value": 0}]}]}],
    "layers": [{"defaultState": "FinalOut",
      "states": [{"name": "Lyric1", "clip": "Lyric1"}, {"name": "Lyric2", "clip": "Lyric2"}, {"name": "FinalOut", "clip": "FinalOut"}],
      "anyState": [{"to": "Lyric1", "conditions": [{"parameter": "Lyric1"}]},
                   {"to": "Lyric2", "conditions": [{"parameter": "Lyric2"}]},
                   {"to": "FinalOut", "conditions": [{"parameter": "FinalOut"}]}]}]}}],
  "children": [{"name": "Line1", "components": [{"type": "CanvasGroup", "alpha": 0}]},
               {"name": "Line2", "components": [{"type": "CanvasGroup", "alpha": 0}]}]}]})";

TEST_F(AnimatorTest, ReadsControllerAndClipsFromASceneFileAndAnimatesAFieldFrameByFrame) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("glimmora_animator_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "lyrics.scene.json") << kLyricScene; }
    // The braces around the stream above close it, so the text is fully on disk before it is read
    // here.
    eng::SceneFile::load(scene, dir / "lyrics.scene.json");
    auto* a = scene.find("Lyrics")->getComponent<eng::Animator>();
    auto* line1 = scene.find("Lyrics/Line1")->getComponent<eng::CanvasGroup>();
    auto* line2 = scene.find("Lyrics/Line2")->getComponent<eng::CanvasGroup>();
    auto* recorder = scene.find("Lyrics")->getComponent<Recorder>();
    ASSERT_TRUE(a && a->controller);
    ASSERT_EQ(a->controller->clips.size(), 3u);
    EXPECT_EQ(a->controller->clips[0]->name, "Lyric1");

    // A line of 2 s: speed 1/2; the clip's middle comes after 1 s (16 frames).
    a->speed = 0.5f;
    // The parameters in this scene give no type and can be set as triggers.
    a->setTrigger("Lyric1");
    runFrames(*engine, 8);
    // 0.5 s at half speed is 0.25 s of the clip. The key at 0 names no mode and the curve runs
    // straight from it, so alpha is halfway to 1. The Smooth mode of the next key does not bend
    // this stretch.
    EXPECT_FLOAT_EQ(line1->alpha, 0.5f);
    // The event lies at 0.5 s of clip time, which is reached only after the next 8 frames.
    EXPECT_EQ(recorder->counter, 0);
    runFrames(*engine, 8);
    EXPECT_FLOAT_EQ(line1->alpha, 1);
    EXPECT_EQ(recorder->counter, 1);
    // The same trigger again restarts its clip.
    a->setTrigger("Lyric1");
    runFrames(*engine, 1);
    EXPECT_EQ(a->getCurrentAnimatorStateInfo(0).name, "Lyric1");
    // One frame at half speed is 1/32 s of a 1 s clip. The restart works because this anyState
    // transition does not set canTransitionToSelf to false, as the one to Show in the first test
    // does.
    EXPECT_FLOAT_EQ(a->getCurrentAnimatorStateInfo(0).normalizedTime, 1.0f / 32);
    a->speed = 1;
    a->setTrigger("Lyric2");
    runFrames(*engine, 4);
    EXPECT_FLOAT_EQ(line2->alpha, 0.25f);
    // Stopping the lyrics: FinalOut at once, then the animator disabled.
    a->play("FinalOut");
    a->setEnabled(false);
    EXPECT_FLOAT_EQ(line1->alpha, 0);
    EXPECT_FLOAT_EQ(line2->alpha, 0);
    // Still 1: the restarted Lyric1 was left long before its event at 0.5 s.
    EXPECT_EQ(recorder->counter, 1);

    // The canonical form keeps controller and clips, and reads back to itself.
    const std::string once = eng::SceneFile::canonicalText(dir / "lyrics.scene.json");
    EXPECT_NE(once.find("\"anyState\""), std::string::npos);
    { std::ofstream(dir / "again.scene.json") << once; }
    // Writing the canonical text out and reading it again must change nothing, so a second pass
    // equals the first.
    EXPECT_EQ(eng::SceneFile::canonicalText(dir / "again.scene.json"), once);
    std::filesystem::remove_all(dir);
}

TEST_F(AnimatorTest, RefusesControllersThatNameWhatIsNotThere) {
    // Each row is wrong in one way and otherwise valid, so the fragment can only come from the
    // check it is meant for. A state without a clip is allowed, which keeps most rows short.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layers": [{"states": [{"name": "A", "clip": "Missing"}]}]})", "no clip 'Missing'"},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "B", "exitTime": 1}]}]}]})", "no state 'B'"},
        {R"({"layers": [{"states": [{"name": "A"}], "anyState": [{"to": "A", "conditions": [{"parameter": "go"}]}]}]})",
         "no parameter 'go'"},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "A"}]}]}]})", "conditions or an exit time"},
        {R"({"parameters": [{"name": "f", "type": "Float"}], "layers": [{"states": [{"name": "A"}],
             "anyState": [{"to": "A", "conditions": [{"parameter": "f", "mode": "If"}]}]}]})",
         "mode does not suit"},
        {R"({"layers": []})", "at least one layer"},
    };
    for (auto& [json, message] : cases) {
        const std::string text =
            std::string(R"({"objects": [{"name": "A", "components": [{"type": "Animator", "controller": )") + json +
            "}]}]}";
        try {
            eng::SceneFile::loadText(scene, text, "bad.json");
            // Records the failure and goes on, so one accepted controller does not hide the other
            // rows.
            ADD_FAILURE() << "accepted " << json;
        } catch (const eng::SceneFileError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            // The name handed to loadText must also be in the message, so that a reader can tell
            // which file is wrong.
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
        }
        // A refused load must leave no object behind. All rows load into the same scene, so a
        // leftover A would also reach the rows after it.
        EXPECT_EQ(scene.find("A"), nullptr);
    }
}

}  // namespace
