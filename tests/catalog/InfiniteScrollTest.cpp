// The endless scroll view: a child wraps to the other end only once it lies wholly past the
// view's edge plus the threshold.

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "catalog/InfiniteScroll.h"
#include "engine/EngineTestSupport.h"
#include "engine/GameObject.h"
#include "ui/UiTestSupport.h"

namespace {

TEST(InfiniteScrollTest, WrapsTheLeadingChildOnlyPastTheThreshold) {
    auto engine = testsupport::makeEngine();
    registerAppComponents();
    eng::Scene& scene = engine->scene();
    auto sized = [](eng::GameObject* o, eng::Vec2 size) {
        auto* rt = o->addComponent<eng::RectTransform>();
        rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
        rt->sizeDelta = size;
        return rt;
    };
    eng::GameObject* view = scene.createObject("View");
    sized(view, {100, 300});
    eng::GameObject* content = scene.createObject("Content", view);
    sized(content, {100, 300});
    for (const char* n : {"A", "B", "C"}) sized(scene.createObject(n, content), {100, 100});
    auto* layout = content->addComponent<ScrollContent>();
    auto* endless = view->addComponent<InfiniteScroll>();
    endless->scrollContent = eng::Ref<ScrollContent>(layout);
    endless->outOfBoundsThreshold = 10;
    engine->runFrame();
    engine->runFrame();
    ASSERT_FLOAT_EQ(content->child(0)->transform.localPosition.y, -100);  // child 0 lowest
    ASSERT_FLOAT_EQ(content->child(2)->transform.localPosition.y, 100);

    eng::PointerEventData press{.position = {0, 0}}, moved{.position = {0, 40}};
    endless->onBeginDrag(press);
    endless->onDrag(moved);  // upwards
    ASSERT_TRUE(endless->positiveDrag);
    content->transform.localPosition.y = 100;  // "C" at 200: its lower edge 150 is not past 160
    endless->OnViewScroll();
    EXPECT_EQ(content->child(2)->name, "C");
    EXPECT_FLOAT_EQ(content->child(2)->worldPosition().y, 200);

    content->transform.localPosition.y = 120;  // "C" at 220: lower edge 170 is past 160
    endless->OnViewScroll();
    EXPECT_EQ(content->child(0)->name, "C");  // takes the trailing child's place in the order
    EXPECT_FLOAT_EQ(content->find("C")->worldPosition().y, 20 - 150);
}

}  // namespace

namespace {

// Real drags and wheel steps on a scroll view that carries the endless scroll: the direction
// follows them, and an upward drag far enough wraps the top child to the bottom.
TEST(InfiniteScrollTest, DragsAndWheelStepsOnTheViewSetTheDirection) {
    uitest::UiScene ui;
    registerAppComponents();
    // A 100 × 300 view at the screen's centre (y 490..790) with three 100 × 100 children.
    const auto box = [](const char* name) {
        return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "RectTransform",
            "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [100, 100]}, {"type": "Image"}]})";
    };
    ui.load(uitest::canvasWith(R"([{"name": "View", "components": [{"type": "RectTransform",
            "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [100, 300]}, {"type": "Image"},
            {"type": "ScrollRect", "content": {"ref": "Canvas/View/Content"}, "inertia": false},
            {"type": "InfiniteScroll", "scrollContent": {"ref": "Canvas/View/Content"}, "outOfBoundsThreshold": 10}],
          "children": [{"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
              "anchorMax": [0.5, 0.5], "sizeDelta": [100, 300]}, {"type": "ScrollContent"}],
            "children": [)" + box("A") +
                               "," + box("B") + "," + box("C") + "]}]}]"));
    ui.frames(2);
    auto& endless = ui.get<InfiniteScroll>("Canvas/View");
    eng::GameObject& content = ui.object("Canvas/View/Content");
    auto in = ui.input();

    in.drag({360, 560}, {360, 600}, 4);  // up, not far enough to wrap
    ui.settle();
    EXPECT_TRUE(endless.positiveDrag);
    EXPECT_EQ(content.child(2)->name, "C");

    in.drag({360, 600}, {360, 580}, 4);  // down
    ui.settle();
    EXPECT_FALSE(endless.positiveDrag);

    // Up again, 100 more: "C" (centre 640 + 100 + 120) has its lower edge 810 past 790 + 10.
    in.drag({360, 580}, {360, 680}, 4);
    ui.settle();
    EXPECT_TRUE(endless.positiveDrag);
    EXPECT_EQ(content.child(0)->name, "C");

    for (float steps : {-1.0f, 1.0f}) {
        in.wheel({360, 640}, steps);
        ui.settle();
        EXPECT_EQ(endless.positiveDrag, steps > 0) << steps;
    }
}

}  // namespace
