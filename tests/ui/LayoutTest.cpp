// Rect transform layout on the placements the app's screens use, canvas scaling,
// re-parenting with and without keeping the world placement, and rows and columns of layout
// groups.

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
    auto c = obj.getComponent<RectTransform>()->worldCorners();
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
        "anchoredPosition": [)" +
                       std::to_string(p.parentWorld.x) + "," + std::to_string(p.parentWorld.y) +
                       R"(], "sizeDelta": [)" + std::to_string(p.parentWorld.width) + "," +
                       std::to_string(p.parentWorld.height) + R"(]}],
        "children": [{"name": "Child", "components": [)" +
                       p.rectTransform + R"(]}]}])"));
    ui.frames(1);
    expectRect(worldRect(ui.object("Canvas/Parent")), p.parentWorld);
    expectRect(worldRect(ui.object("Canvas/Parent/Child")), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    AppPlacements, LayoutCases,
    ::testing::Values(
        Placement{"fill parent", R"({"type": "RectTransform"})", {0, 0, 720, 1280}, {0, 0, 720, 1280}},
        Placement{"fill with insets",
                  R"({"type": "RectTransform", "anchoredPosition": [4, 6], "sizeDelta": [-24, -40]})",
                  {100, 200, 400, 300},
                  {100 + 12 + 4 - 0, 200 + 20 + 6, 376, 260}},
        // A 760 × 1350 picture centred on the 720 × 1280 screen overhangs it evenly.
        Placement{
            "760 x 1350 centred",
            R"({"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [760, 1350]})",
            {0, 0, 720, 1280},
            {-20, -35, 760, 1350}},
        // The editor's photo buttons: 137.4 × 244.2, pinned to the parent's upper-left corner.
        Placement{"137.4 x 244.2 button at the top left",
                  R"({"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                  "anchoredPosition": [10, -20], "sizeDelta": [137.4, 244.2]})",
                  {50, 100, 600, 400},
                  {60, 100 + 400 - 20 - 244.2f, 137.4f, 244.2f}},
        Placement{"top band",
                  R"({"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                  "anchoredPosition": [0, -124], "sizeDelta": [-48, 96]})",
                  {0, 0, 720, 1280},
                  {24, 1280 - 124 - 96, 672, 96}},
        Placement{"half width column",
                  R"({"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1]})",
                  {0, 0, 720, 373},
                  {360, 0, 360, 373}}),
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
            {"type": "Canvas", "matchWidthOrHeight": )" +
                std::to_string(c.match) + R"(}],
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

    item.getComponent<RectTransform>()->setParent(&ui.object("Canvas/B"), true);
    ui.frames(1);
    expectRect(worldRect(item), before);  // same place and size on screen under a scaled parent

    auto& rt = *item.getComponent<RectTransform>();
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
    EXPECT_EQ(obj.getComponent<RectTransform>()->anchoredPosition, (Vec2{50, 0}));
    expectRect(worldRect(obj), {360 + 50 - 50, 640 - 50, 100, 100});
}

// ---------------------------------------------------------------------------- layout groups

struct RowCase {
    const char* what;
    std::string group;           // the group component as JSON
    std::vector<Rect> expected;  // the children's rectangles inside the group (lower-left origin)
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.what; }

// A 600 × 100 group whose lower-left corner is at (60, 600) holding three children of their own
// sizes 100 × 40, 150 × 60 and 50 × 20, and a hidden one that takes no place.
class LayoutGroupCases : public ::testing::TestWithParam<RowCase> {};

TEST_P(LayoutGroupCases, ChildrenLandInTheirPlaces) {
    const RowCase& c = GetParam();
    // B keeps the default anchors (stretched over the group): its sizeDelta is its own size.
    auto child = [](const char* name, int w, int h, bool active = true) {
        const bool stretched = std::string(name) == "B";
        return std::string(R"({"name": ")") + name + R"(", "active": )" + (active ? "true" : "false") +
               R"(, "components": [{"type": "RectTransform", )" +
               (stretched ? "" : R"("anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], )") + R"("sizeDelta": [)" +
               std::to_string(w) + "," + std::to_string(h) + "]}]}";
    };
    UiScene ui;
    ui.load(canvasWith(
        R"([{"name": "Row", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "anchoredPosition": [60, 600], "sizeDelta": [600, 100]}, )" +
        c.group + R"(], "children": [)" + child("A", 100, 40) + "," + child("Hidden", 70, 70, false) + "," +
        child("B", 150, 60) + "," + child("C", 50, 20) + "]}]"));
    ui.frames(3);  // laid out again and again: nothing drifts
    const char* names[] = {"A", "B", "C"};
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Rect& e = c.expected[i];
        expectRect(worldRect(ui.object(std::string("Canvas/Row/") + names[i])),
                   {60 + e.x, 600 + e.y, e.width, e.height});
    }
}

// Padding left 10, right 10, top 5, bottom 5 and spacing 10 leave 580 × 90 for 3 children; their
// own widths and spacing take 320, leaving 260 spare.
constexpr const char* padded = R"("padding": {"left": 10, "right": 10, "top": 5, "bottom": 5}, "spacing": 10)";
std::string row(const std::string& fields) {
    return R"({"type": "HorizontalLayoutGroup", )" + std::string(padded) + ", " + fields + "}";
}
const std::string ownSizes = R"("childControlWidth": false, "childControlHeight": false, "childForceExpandWidth": false,
                                "childForceExpandHeight": false)";
const float share = (580.0f - 20) / 3;  // controlled and expanded: equal widths

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutGroupCases,
    ::testing::Values(
        RowCase{"sized by the group",
                row(R"("childAlignment": "UpperLeft")"),
                {{10, 5, share, 90}, {20 + share, 5, share, 90}, {30 + 2 * share, 5, share, 90}}},
        RowCase{"own sizes top left", row(ownSizes), {{10, 55, 100, 40}, {120, 35, 150, 60}, {280, 75, 50, 20}}},
        RowCase{"own sizes centred",
                row(ownSizes + R"(, "childAlignment": "MiddleCenter")"),
                {{140, 30, 100, 40}, {250, 20, 150, 60}, {410, 40, 50, 20}}},
        RowCase{"own sizes lower right",
                row(ownSizes + R"(, "childAlignment": "LowerRight")"),
                {{270, 5, 100, 40}, {380, 5, 150, 60}, {540, 5, 50, 20}}},
        // Expanded without sizing: each child sits centred in a cell 260 / 3 wider than itself.
        RowCase{"spread into cells",
                row(R"("childControlWidth": false, "childControlHeight": false,
                   "childForceExpandWidth": true, "childForceExpandHeight": false, "childAlignment": "MiddleCenter")"),
                {{10 + 260.0f / 6, 30, 100, 40},
                 {20 + 100 + 260.0f / 3 + 260.0f / 6, 20, 150, 60},
                 {30 + 250 + 2 * 260.0f / 3 + 260.0f / 6, 40, 50, 20}}},
        RowCase{"height filled, widths kept",
                row(R"("childControlWidth": false, "childForceExpandWidth": false,
                   "childControlHeight": true, "childForceExpandHeight": true)"),
                {{10, 5, 100, 90}, {120, 5, 150, 90}, {280, 5, 50, 90}}},
        // A column, top to bottom: (100 − 2 × 5) / 3 = 30 high each, as wide as the group.
        RowCase{"column sized by the group",
                R"({"type": "VerticalLayoutGroup", "spacing": 5})",
                {{0, 100 - 30, 600, 30}, {0, 100 - 65, 600, 30}, {0, 0, 600, 30}}}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
