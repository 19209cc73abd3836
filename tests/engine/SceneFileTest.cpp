// Scene files: building objects and components, fields, references, bindings, and errors that
// name the place and leave nothing behind.

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "engine/SceneFile.h"
#include "engine/Time.h"
#include "engine/EngineTestSupport.h"

using namespace testsupport;

namespace {

// Main refers to Yes, which comes later in the file, and Yes binds its events back to Main, so
// links can only be resolved once all objects exist. The same path serves target, which takes the
// object, and peer, which takes its Recorder. Two tests load this text and count on its names and
// numbers.
const char* kGood = R"({
  "objects": [
    { "name": "Main",
      "transform": { "position": [1, 2, 3], "rotation": 45, "scale": [2, 2, 1] },
      "components": [ { "type": "Recorder", "tag": "main", "counter": 2,
                        "target": { "ref": "Canvas/Popup/Yes" },
                        "peer": { "ref": "Canvas/Popup/Yes" } } ] },
    { "name": "Canvas", "children": [
      { "name": "Popup", "active": false, "children": [
        { "name": "Yes", "components": [ { "type": "Recorder", "tag": "yes",
            "onPoke": [ { "target": "Main", "method": "Recorder.bump" },
                        { "target": "Main", "method": "Recorder.add", "arg": 10 },
                        { "target": "Main", "method": "Recorder.rename", "arg": "poked" } ],
            "onNumber": [ { "target": "Main", "method": "Recorder.add" } ] } ] } ] } ] }
  ]
})";

// scene is a reference to the first engine's scene and cannot be bound again. A test that replaces
// engine has to go through engine->scene() from then on.
struct SceneFileTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = makeEngine();
    eng::Scene& scene = engine->scene();
};

TEST_F(SceneFileTest, BuildsObjectsSetsFieldsResolvesReferencesAndBindsEvents) {
    auto roots = eng::SceneFile::loadText(scene, kGood, "good.json");
    ASSERT_EQ(roots.size(), 2u);
    auto* main = scene.find("Main")->getComponent<Recorder>();
    auto* yesObj = scene.find("Canvas/Popup/Yes");
    ASSERT_TRUE(main && yesObj);
    EXPECT_EQ(main->tag, "main");
    EXPECT_EQ(main->target.get(), yesObj);
    EXPECT_EQ(main->peer.get(), yesObj->getComponent<Recorder>());
    EXPECT_FLOAT_EQ(scene.find("Main")->transform.localRotation, 45);
    // Yes is not marked inactive itself; it is off because its parent Popup is.
    EXPECT_FALSE(yesObj->activeInHierarchy());
    // Only the active object woke up.
    EXPECT_EQ(lifecycleLog(), (std::vector<std::string>{"main:Awake@0", "main:OnEnable@0"}));

    auto* yes = yesObj->getComponent<Recorder>();
    yes->onPoke.invoke();
    // The three bindings all act on Main: the counter starts at 2, bump adds 1 and add brings its
    // fixed arg of 10, giving 13. They run although Yes is inactive.
    EXPECT_EQ(main->counter, 2 + 1 + 10);
    EXPECT_EQ(main->tag, "poked");
    // This binding has no arg, so the event's own value is passed on: 13 + 5 = 18.
    yes->onNumber.invoke(5);
    EXPECT_EQ(main->counter, 18);
}

TEST_F(SceneFileTest, ErrorsNameTheFileAndThePlaceAndLeaveNothing) {
    // Nesting far beyond the limit: refused before it reaches the parser, whose copies and
    // destruction would otherwise recurse 100,000 levels deep.
    const std::string deep = R"({"objects": [ {"name": "A", "children": )" + std::string(100000, '[');
    // expected is only the start of the message, so more text may follow it. Column 550 of the
    // deep case: the text before the brackets is 40 characters long and opens 3 levels, so the
    // 510th bracket is level 513, the first beyond 512.
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Nope"} ] } ]})",
         "bad.json: /objects/0/components/0/type: unknown component type 'Nope'"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Recorder", "colour": 1} ] } ]})",
         "bad.json: /objects/0/components/0/colour: unknown field 'colour' of Recorder"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Recorder", "target": {"ref": "B"}} ] } ]})",
         "bad.json: /objects/0/components/0/target: no object at path 'B' in this file"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Recorder", "counter": "x"} ] } ]})",
         "bad.json: /objects/0/components/0/counter: expected a number"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Recorder",
             "onPoke": [ {"target": "A", "method": "Recorder.fly"} ]} ] } ]})",
         "bad.json: /objects/0/components/0/onPoke: Recorder has no bindable method 'fly'"},
        {R"({"objects": [ {"name": "A"}, {"name": "A"}, {"name": "C", "components": [ {"type": "Recorder",
             "target": {"ref": "A"}} ] } ]})",
         "bad.json: /objects/2/components/0/target: the path 'A' names more than one object"},
        {R"({"objects": [ {"name": "A", "childs": []} ]})", "bad.json: /objects/0/childs: unknown key 'childs'"},
        {"{\"objects\": [\n  {\"name\": \"A\",,}\n]}", "bad.json: line 2, column 16: not valid JSON"},
        {deep, "bad.json: line 1, column 550: not valid JSON: nested deeper than 512 levels"},
        {R"({"objects": [ {"name": "A", "components": [ {"type": "Recorder", "counter": 1e999} ] } ]})",
         "bad.json: not valid JSON: a number out of range"},
    };
    for (const auto& c : cases) {
        // Cut to 200 characters, as the deep case would otherwise print 100,000 brackets with a
        // failure.
        SCOPED_TRACE(c.text.substr(0, 200));
        lifecycleLog().clear();
        try {
            eng::SceneFile::loadText(scene, c.text, "bad.json");
            ADD_FAILURE() << "loaded";
        } catch (const eng::SceneFileError& e) {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
        }
        // Some cases fail after sound objects have been read, such as the two named A before the
        // ambiguous reference. Those must go as well, and without waking, since the next case uses
        // the same scene.
        EXPECT_EQ(scene.objectCount(), 0u);
        EXPECT_TRUE(lifecycleLog().empty());
    }
}

// The nesting limit counts arrays and objects only: brackets in text, after escaped quotes too,
// are characters like any other.
TEST_F(SceneFileTest, BracketsInTextAreNotNesting) {
    // In the file: 600 "[", an escaped backslash, an escaped quote, 601 "{".
    const std::string text = std::string(600, '[') + R"(\\\"{)" + std::string(600, '{');
    // With more than 512 brackets on each side of the escaped quote, counting either run as
    // nesting would refuse the file. Taking that quote for the end of the text would expose the
    // second run.
    eng::SceneFile::loadText(scene, R"({"objects": [ {"name": ")" + text + R"("} ]})", "brackets.json");
    ASSERT_EQ(scene.hiddenRoot()->childCount(), 1u);
    // Once the escapes are decoded, a single backslash and a quote remain, and the brace after
    // them joins the 600 others.
    EXPECT_EQ(scene.hiddenRoot()->child(0)->name, std::string(600, '[') + "\\\"" + std::string(601, '{'));
}

TEST_F(SceneFileTest, LoadsScenesByNameAndReloadsThemAtTheEndOfTheFrame) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const auto dir = std::filesystem::temp_directory_path() / ("scenes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the engine reads it.
    std::ofstream(dir / "scenes" / "Test.scene.json") << kGood;
    // Assigning straight away would build the new engine while the old one is still alive; the
    // reset ends the old one first.
    engine.reset();
    engine = makeEngine(dir);
    // Outside a frame the load happens at once, so Main can be found on the next line.
    engine->loadScene("Test");
    eng::Ref<eng::GameObject> first(engine->scene().find("Main"));
    ASSERT_TRUE(first);
    engine->runFrame();
    lifecycleLog().clear();
    engine->mainThread().post([&] {  // asked for inside a frame: loads when the frame ends
        engine->loadScene("Test");
        // Still alive here: the request alone must not destroy objects while the frame is running.
        EXPECT_TRUE(first);
    });
    engine->runFrame();
    // Leaves only the entries of the reload; matching "Update" also removes LateUpdate.
    std::erase_if(lifecycleLog(), [](auto& e) {
        return e.find("Update") != std::string::npos || e.find("Start") != std::string::npos;
    });
    EXPECT_FALSE(first);
    EXPECT_TRUE(engine->scene().find("Main"));
    EXPECT_EQ(engine->sceneLoadCount(), 2u);
    // The old Main is disabled and destroyed before the new one wakes, all within frame 2.
    EXPECT_EQ(lifecycleLog(),
              (std::vector<std::string>{"main:OnDisable@2", "main:OnDestroy@2", "main:Awake@2", "main:OnEnable@2"}));
    std::filesystem::remove_all(dir);
}

}  // namespace
