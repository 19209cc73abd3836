// Lifecycle, activation, destruction, weak references and cloning of scene objects.

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/EngineTestSupport.h"

using namespace testsupport;

namespace {

// Steps scene objects through single frames and compares the recorder log, frame numbers included,
// with the exact calls expected. Each test gets its own engine, so its frames count from zero and
// its scene starts without objects. What a test does between two runFrame calls is logged under
// the frame that ran last, which is why Awake and OnEnable carry a lower number than the Start
// that follows them.
struct LifecycleTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = makeEngine();
    // Refers into the engine, so it must stay declared after it.
    eng::Scene& scene = engine->scene();

    // On an active object Awake and OnEnable run inside addComponent, before the tag is set, and
    // are logged as "r". Calls from then on carry the given tag.
    Recorder* addRecorder(eng::GameObject* o, const std::string& tag) {
        auto* r = o->addComponent<Recorder>();
        r->tag = tag;
        return r;
    }
};

TEST_F(LifecycleTest, AwakeAndEnableAtOnceStartInTheNextFrameThenUpdates) {
    engine->runFrame();  // frame 1
    auto* obj = scene.createObject("a");
    lifecycleLog().clear();
    addRecorder(obj, "a");  // created during frame 1 (between frames counts as frame 1)
    EXPECT_EQ(entriesOf("a:"), (std::vector<std::string>{}));  // tag is set after Awake ran
    engine->runFrame();
    engine->runFrame();
    const auto log = entriesOf("a:");
    // Start appears once, in the same frame as the first Update and ahead of it; frame 3 brings
    // the updates alone.
    EXPECT_EQ(log,
              (std::vector<std::string>{"a:Start@2", "a:Update@2", "a:LateUpdate@2", "a:Update@3", "a:LateUpdate@3"}));
}

TEST_F(LifecycleTest, InactiveParentHoldsBackAwakeUntilActivated) {
    auto* parent = scene.createObject("p");
    // Has to come before the component is added, or Awake would run at once.
    parent->setActive(false);
    auto* child = scene.createObject("c", parent);
    lifecycleLog().clear();
    auto* r = child->addComponent<Recorder>();  // tag "r"
    engine->runFrame();
    EXPECT_TRUE(lifecycleLog().empty());
    EXPECT_FALSE(r->isActiveAndEnabled());

    // Awake and OnEnable run inside this call and so are logged at frame 1; Start waits for frame
    // 2.
    parent->setActive(true);
    engine->runFrame();
    EXPECT_EQ(lifecycleLog(),
              (std::vector<std::string>{"r:Awake@1", "r:OnEnable@1", "r:Start@2", "r:Update@2", "r:LateUpdate@2"}));
    lifecycleLog().clear();
    parent->setActive(false);
    engine->runFrame();
    // The entry says 2 although frame 3 has run since: the disable happened in setActive itself,
    // and frame 3 brought no updates.
    EXPECT_EQ(lifecycleLog(), (std::vector<std::string>{"r:OnDisable@2"}));
}

TEST_F(LifecycleTest, DisabledComponentStartsWhenFirstEnabled) {
    auto* obj = scene.createObject("a");
    auto* r = addRecorder(obj, "a");
    r->setEnabled(false);
    engine->runFrame();
    engine->runFrame();
    EXPECT_TRUE(entriesOf("a:Start").empty());
    r->setEnabled(true);
    engine->runFrame();
    // Frames 1 and 2 passed while the component was disabled, so its Start falls in frame 3.
    EXPECT_EQ(entriesOf("a:Start"), (std::vector<std::string>{"a:Start@3"}));
    // The enable on creation was logged as "r", so this counts just the later one.
    EXPECT_EQ(entriesOf("a:OnEnable").size(), 1u);
}

TEST_F(LifecycleTest, DestroyWaitsForTheEndOfTheFrameDestroyImmediateDoesNot) {
    auto* a = scene.createObject("a");
    auto* b = scene.createObject("b");
    auto* child = scene.createObject("child", a);
    // These watch the objects without keeping them alive.
    eng::Ref<eng::GameObject> refA(a), refB(b), refChild(child);
    addRecorder(child, "c");

    scene.destroy(a);
    EXPECT_TRUE(refA);  // still there until the frame ends
    engine->runFrame();
    EXPECT_FALSE(refA);
    EXPECT_FALSE(refChild);
    // Missing means that an object was referenced and is gone; a reference that was never set, as
    // in the last check, is not missing.
    EXPECT_TRUE(refA.isMissing());
    EXPECT_EQ(entriesOf("c:OnDestroy").size(), 1u);
    EXPECT_EQ(entriesOf("c:OnDisable").size(), 1u);

    scene.destroyImmediate(b);
    EXPECT_FALSE(refB);
    // The child went with its parent a, so nothing is left after b.
    EXPECT_EQ(scene.objectCount(), 0u);
    // Using a dead reference throws instead of reading freed memory.
    EXPECT_THROW((void)refB->name, std::logic_error);
    EXPECT_FALSE(eng::Ref<eng::GameObject>().isMissing());
}

TEST_F(LifecycleTest, ReparentingKeepsWorldPlacementOrNot) {
    auto* parent = scene.createObject("p");
    parent->transform.localPosition = {100, 50, 0};
    parent->transform.localScale = {2, 2, 1};
    auto* obj = scene.createObject("o");
    obj->transform.localPosition = {120, 70, 0};

    // Keeping the world placement means solving for the local one: x is (120 - 100) / 2 = 10, and
    // a scale of 1 under a parent scaled by 2 becomes 0.5.
    obj->setParent(parent, true);
    EXPECT_FLOAT_EQ(obj->worldPosition().x, 120);
    EXPECT_FLOAT_EQ(obj->worldPosition().y, 70);
    EXPECT_FLOAT_EQ(obj->transform.localPosition.x, 10);
    EXPECT_FLOAT_EQ(obj->transform.localScale.x, 0.5f);

    // Here the local values stay, so the object moves in the world from x 120 to x 10.
    obj->setParent(nullptr, false);
    EXPECT_FLOAT_EQ(obj->transform.localPosition.x, 10);
    EXPECT_EQ(obj->parent(), nullptr);
    EXPECT_THROW(parent->setParent(parent), std::logic_error);
}

TEST_F(LifecycleTest, SiblingOrderAndPaths) {
    auto* root = scene.createObject("Canvas");
    auto* a = scene.createObject("A", root);
    auto* b = scene.createObject("B", root);
    auto* deep = scene.createObject("Deep", b);
    // A was created first, so this swaps the two: B gets index 0 and A index 1.
    a->setAsLastSibling();
    EXPECT_EQ(root->child(0), b);
    EXPECT_EQ(a->siblingIndex(), 1u);
    EXPECT_EQ(scene.find("Canvas/B/Deep"), deep);
    EXPECT_EQ(deep->path(), "Canvas/B/Deep");
    EXPECT_EQ(scene.find("Canvas/Missing"), nullptr);
}

TEST_F(LifecycleTest, CloneCopiesFieldsAndPointsInnerReferencesAtTheCopy) {
    auto* outside = scene.createObject("outside");
    auto* original = scene.createObject("item");
    auto* label = scene.createObject("label", original);
    auto* r = addRecorder(original, "orig");
    auto* inner = addRecorder(label, "inner");
    r->counter = 7;
    // Target and peer point inside the tree that is cloned, while the inner recorder's target
    // points outside it. The clone has to treat the two kinds differently.
    r->target = eng::Ref<eng::GameObject>(label);
    r->peer = eng::Ref<Recorder>(inner);
    inner->target = eng::Ref<eng::GameObject>(outside);
    label->setActive(false);

    auto* copy = scene.instantiate(*original);
    auto* cr = copy->getComponent<Recorder>();
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->counter, 7);
    EXPECT_EQ(cr->tag, "orig");
    // The copied label is inactive, so this also shows that find reaches inactive children.
    eng::GameObject* copiedLabel = copy->find("label");
    ASSERT_NE(copiedLabel, nullptr);
    EXPECT_NE(copiedLabel, label);
    EXPECT_FALSE(copiedLabel->activeSelf());
    // Inner references follow into the copy; left alone, they would still drive the original's
    // label.
    EXPECT_EQ(cr->target.get(), copiedLabel);
    EXPECT_EQ(cr->peer.get(), copiedLabel->getComponent<Recorder>());
    // The outside object was not cloned, so the copy shares it.
    EXPECT_EQ(copiedLabel->getComponent<Recorder>()->target.get(), outside);
}

TEST_F(LifecycleTest, GetComponentsInChildrenSkipsInactiveUnlessAsked) {
    auto* root = scene.createObject("root");
    auto* off = scene.createObject("off", root);
    addRecorder(root, "x");
    addRecorder(off, "y");
    off->setActive(false);
    // Just "x" counts, as "y" sits on the inactive child; passing true below brings it in.
    EXPECT_EQ(root->getComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(root->getComponentsInChildren<Recorder>(true).size(), 2u);
}

}  // namespace
