// The endless scroll view: a child wraps to the other end only once it lies wholly past the
// view's edge plus the threshold.

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "catalog/InfiniteScroll.h"
#include "engine/EngineTestSupport.h"
#include "engine/GameObject.h"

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
