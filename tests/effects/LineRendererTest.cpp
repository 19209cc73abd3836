// Line renderers drawn headless and read back: a closed square with a colour gradient as a pixel
// table, a width curve, world-space points, and points moved from code between frames.

#include <gtest/gtest.h>

#include <string>

#include "effects/EffectTestSupport.h"
#include "engine/effects/LineRenderer.h"

using namespace fxtest;

namespace {

std::string line(const std::string& name, int x, int y, const std::string& fields) {
    return placed(name, x, y, R"({"type": "LineRenderer", )" + fields + "}");
}

// Red at the start to blue at the end.
const char* RedToBlue = R"("colorGradient": [{"time": 0, "color": [1, 0, 0, 1]}, {"time": 1, "color": [0, 0, 1, 1]}])";

}  // namespace

TEST(LineRenderer, ALoopWithAGradientAsAPixelTable) {
    RenderedScene r;
    // A square of side 200 from (100, 100), 10 wide; the loop's way round is 800 long, so the
    // middle of each side is 1/8, 3/8, 5/8 and 7/8 of the way.
    r.load(uitest::canvasWith("[" +
                              line("Square", 100, 100,
                                   R"("positions": [[0, 0, 0], [200, 0, 0], [200, 200, 0], [0, 200, 0]],
                                      "widthMultiplier": 10, "loop": true, )" +
                                       std::string(RedToBlue)) +
                              "]"));
    const Frame f = r.frame();
    const struct {
        int x, y;
        Rgba want;
        const char* where;
    } table[] = {
        {200, 100, {223, 0, 32, 255}, "bottom side, 1/8 of the way"},
        {300, 200, {159, 0, 96, 255}, "right side, 3/8"},
        {200, 300, {96, 0, 159, 255}, "top side, 5/8"},
        {100, 200, {32, 0, 223, 255}, "left side (the closing segment), 7/8"},
        {200, 103, {223, 0, 32, 255}, "inside the half width"},
        {200, 107, {0, 0, 0, 255}, "past the half width"},
        {200, 200, {0, 0, 0, 255}, "the square's middle stays empty"},
        {302, 298, {127, 0, 128, 255}, "a mitred corner is filled (halfway round)"},
        {97, 150, {16, 0, 239, 255}, "the closing segment near its end"},
    };
    for (const auto& row : table) expectColor(f.at(row.x, row.y), row.want, row.where, 4);
    EXPECT_EQ(r.renderer().stats().drawCalls, 1);

    // Without loop the left side is not drawn and the gradient spans three sides.
    r.get<eng::LineRenderer>("Canvas/Square").loop = false;
    const Frame open = r.frame();
    expectColor(open.at(100, 200), {0, 0, 0, 255}, "no closing segment");
    expectColor(open.at(200, 100), {213, 0, 43, 255}, "bottom side, 1/6 of the way");
    expectColor(open.at(200, 300), {43, 0, 213, 255}, "top side, 5/6");
}

TEST(LineRenderer, WidthFollowsItsCurveAlongTheLine) {
    RenderedScene r;
    // 500 long, 40 wide at the start narrowing to 10 at the end: half widths 18.5 at 1/10 and
    // 6.5 at 9/10.
    r.load(uitest::canvasWith("[" +
                              line("Taper", 100, 600,
                                   R"("positions": [[0, 0, 0], [500, 0, 0]], "widthMultiplier": 40,
                                      "widthCurve": [[0, 1], [1, 0.25]], "color": [0, 1, 0])") +
                              "]"));
    const Frame f = r.frame();
    const struct {
        int x, dy;
        bool ink;
    } table[] = {{150, 17, true}, {150, -17, true}, {150, 20, false}, {550, 5, true}, {550, -5, true},
                 {550, 8, false}, {550, -8, false}, {90, 0, false},   {610, 0, false}};
    for (const auto& row : table)
        expectColor(f.at(row.x, 600 + row.dy), row.ink ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255},
                    "x " + std::to_string(row.x) + " dy " + std::to_string(row.dy), 4);
}

TEST(LineRenderer, PointsInWorldSpaceAndMovedFromCode) {
    RenderedScene r;
    // The object sits at (400, 800); its points are in world space, so they are drawn where they say.
    r.load(uitest::canvasWith(
        "[" +
        line("World", 400, 800,
             R"("positions": [[100, 1000, 0], [300, 1000, 0]], "widthMultiplier": 6, "useWorldSpace": true)") +
        "]"));
    Frame f = r.frame();
    expectColor(f.at(200, 1000), {255, 255, 255, 255}, "at its world position");
    expectColor(f.at(500, 1000), {0, 0, 0, 255}, "not moved by its object");

    auto& l = r.get<eng::LineRenderer>("Canvas/World");
    l.setPositionCount(3);
    EXPECT_EQ(l.positionCount(), 3);
    l.setPosition(2, {300, 1100, 0});
    l.setPosition(7, {0, 0, 0});  // out of range: ignored
    f = r.frame();
    expectColor(f.at(300, 1050), {255, 255, 255, 255}, "the new third point's segment");
    l.setPositionCount(1);  // one point: nothing to draw
    f = r.frame();
    expectColor(f.at(200, 1000), {0, 0, 0, 255}, "a single point draws nothing");
}
