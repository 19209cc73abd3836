// Rect transform layout on the placements the app's screens use, canvas scaling, and
// re-parenting with and without keeping the world placement.

#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "ui/UiTestSupport.h"

using namespace uitest;
using eng::Rect;
using eng::RectTransform;
using eng::Vec2;

namespace {

// The world rectangle (screen pixels) of an unrotated object.
Rect worldRect(const eng::GameObject& obj) {
    auto c = obj.GetComponent<RectTransform>()->worldCorners();
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
}

void expectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 0.01f);
    EXPECT_NEAR(got.y, want.y, 0.01f);
    EXPECT_NEAR(got.width, want.width, 0.01f);
    EXPECT_NEAR(got.height, want.height, 0.01f);
}

struct Placement {
    const char* what;
    const char* rectTransform;  // the child's RectTransform fields as JSON
    Rect parentWorld;           // the parent's screen rectangle
    Rect expected;              // the child's screen rectangle
};

class LayoutCases : public ::testing::TestWithParam<Placement> {};

TEST_P(LayoutCases, ChildLandsWhereItsAnchorsSay) {
    const Placement& p = GetParam();
    UiScene ui;
    ui.load(canvasWith(R"([{"name": "Parent", "components": [{"type": "RectTransform",
        "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
        "anchoredPosition": [)" + std::to_string(p.parentWorld.x) + "," + std::to_string(p.parentWorld.y) +
                           R"(], "sizeDelta": [)" + std::to_string(p.parentWorld.width) + "," +
                           std::to_string(p.parentWorld.height) + R"(]}],
        "children": [{"name": "Child", "components": [)" + p.rectTransform + R"(]}]}])"));
    ui.frames(1);
    expectRect(worldRect(ui.object("Canvas/Parent")), p.parentWorld);
    expectRect(worldRect(ui.object("Canvas/Parent/Child")), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    AppPlacements, LayoutCases,
    ::testing::Values(
        Placement{"fill parent", R"({"type": "RectTransform"})", {0, 0, 720, 1280}, {0, 0, 720, 1280}},
        Placement{"fill with insets", R"({"type": "RectTransform", "anchoredPosition": [4, 6], "sizeDelta": [-24, -40]})",
                  {100, 200, 400, 300}, {100 + 12 + 4 - 0, 200 + 20 + 6, 376, 260}},
        // A 760 × 1350 picture centred on the 720 × 1280 screen overhangs it evenly.
        Placement{"760 x 1350 centred", R"({"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [760, 1350]})",
                  {0, 0, 720, 1280}, {-20, -35, 760, 1350}},
        // The editor's photo buttons: 137.4 × 244.2, pinned to the parent's upper-left corner.
        Placement{"137.4 x 244.2 button at the top left", R"({"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                  "anchoredPosition": [10, -20], "sizeDelta": [137.4, 244.2]})",
                  {50, 100, 600, 400}, {60, 100 + 400 - 20 - 244.2f, 137.4f, 244.2f}},
        Placement{"top band", R"({"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                  "anchoredPosition": [0, -124], "sizeDelta": [-48, 96]})",
                  {0, 0, 720, 1280}, {24, 1280 - 124 - 96, 672, 96}},
        Placement{"half width column", R"({"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1]})",
                  {0, 0, 720, 373}, {360, 0, 360, 373}}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(Layout, OffsetsAndSizeAreTwoViewsOfTheSameRectangle) {
    UiScene ui;
    ui.load(canvasWith(R"([{"name": "Box", "components": [{"type": "RectTransform"}]}])"));
    ui.frames(1);
    auto& rt = ui.get<RectTransform>("Canvas/Box");
    rt.setOffsetMin({10, 20});
    rt.setOffsetMax({-30, -40});
    expectRect(worldRect(ui.object("Canvas/Box")), {10, 20, 680, 1220});
    EXPECT_EQ(rt.offsetMin(), (Vec2{10, 20}));
    EXPECT_EQ(rt.offsetMax(), (Vec2{-30, -40}));
    rt.setSize({100, 50});
    EXPECT_NEAR(rt.size().x, 100, 0.001f);
    EXPECT_NEAR(rt.size().y, 50, 0.001f);
}

TEST(Layout, CanvasScalesTheReferenceSizeOntoTheScreen) {
    struct Case {
        int w, h;
        float match, scale;
    };
    for (Case c : {Case{720, 1280, 0.5f, 1}, Case{1080, 1920, 0.5f, 1.5f}, Case{360, 640, 0, 0.5f},
                   Case{1440, 1280, 1, 1}, Case{1440, 1280, 0, 2}}) {
        UiScene ui;
        eng::Screen::setResolution(c.w, c.h);
        ui.load(R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"},
            {"type": "Canvas", "matchWidthOrHeight": )" + std::to_string(c.match) + R"(}],
            "children": [{"name": "Full", "components": [{"type": "RectTransform"}]}]}]})");
        ui.frames(1);
        EXPECT_NEAR(ui.get<eng::Canvas>("Canvas").scaleFactor(), c.scale, 1e-4) << c.w << "x" << c.h;
        // Whatever the scale, a child that fills the canvas covers the whole screen.
        expectRect(worldRect(ui.object("Canvas/Full")), {0, 0, static_cast<float>(c.w), static_cast<float>(c.h)});
    }
}

TEST(Layout, ReparentingKeepsTheScreenPlacementOrTheLayoutValues) {
    UiScene ui;
    ui.load(canvasWith(R"([
        {"name": "A", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                      "anchoredPosition": [100, 100], "sizeDelta": [400, 400]}],
         "children": [{"name": "Item", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                      "sizeDelta": [-200, -200]}]}]},
        {"name": "B", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                      "anchoredPosition": [300, 700], "sizeDelta": [200, 100]}],
         "transform": {"scale": [2, 2, 1]}}])"));
    ui.frames(1);
    auto& item = ui.object("Canvas/A/Item");
    const Rect before = worldRect(item);
    expectRect(before, {200, 200, 200, 200});

    item.GetComponent<RectTransform>()->setParent(&ui.object("Canvas/B"), true);
    ui.frames(1);
    expectRect(worldRect(item), before);  // same place and size on screen under a scaled parent

    auto& rt = *item.GetComponent<RectTransform>();
    const Vec2 anchored = rt.anchoredPosition, delta = rt.sizeDelta;
    rt.setParent(&ui.object("Canvas/A"), false);
    ui.frames(1);
    EXPECT_EQ(rt.anchoredPosition, anchored);  // the layout values travel, the screen place does not
    EXPECT_EQ(rt.sizeDelta, delta);
}

TEST(Layout, MovingThroughTheTransformIsTakenOverAsTheAnchoredPosition) {
    UiScene ui;
    ui.load(canvasWith(R"([{"name": "Box", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
        "anchorMax": [0.5, 0.5], "sizeDelta": [100, 100]}]}])"));
    ui.frames(1);
    auto& obj = ui.object("Canvas/Box");
    obj.transform.localPosition.x += 50;  // as a drag gesture moving the element would
    ui.frames(1);
    EXPECT_EQ(obj.GetComponent<RectTransform>()->anchoredPosition, (Vec2{50, 0}));
    expectRect(worldRect(obj), {360 + 50 - 50, 640 - 50, 100, 100});
}

}  // namespace
