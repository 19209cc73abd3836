// The lyrics of an open template follow a one-finger drag one to one on screen: in the editor the
// template's stage is shown smaller than the video, and a drag moves the drawn lyric line by the
// finger's travel, whether the finger moves fast or creeps past the drag threshold.

#include <gtest/gtest.h>

#include "editor/DrawnFrame.h"
#include "editor/EditorTestSupport.h"

using namespace editortest;

namespace {

const std::string kLine = "Lyrics/Line0";

struct LyricsDragTest : EditorTest {
    // The mean position of the lyric's bright pixels inside the template's window below its
    // name label (the only other bright thing there).
    std::optional<eng::Vec2> lyricAt(const uitest::Frame& f) {
        const auto c = eng::RectTransform::of(find(kEditor + "/TemplateAnchor"))->worldCorners();
        const int x0 = std::max(0, static_cast<int>(c[0].x)), x1 = std::min(f.width - 1, static_cast<int>(c[2].x));
        const int y0 = std::max(0, static_cast<int>(c[0].y)),
                  y1 = std::min(f.height - 1, static_cast<int>(c[2].y) - 150);
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const uitest::Rgba p = f.at(x, y);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) sx += x, sy += y, ++n;
            }
        if (n < 20) return std::nullopt;
        return eng::Vec2{static_cast<float>(sx / n), static_cast<float>(sy / n)};
    }
};

TEST_F(LyricsDragTest, TheLyricLineFollowsTheFingerOneToOne) {
    startWith({{.asset = "lyrical"}});
    open("lyrical");
    startDrawing();
    play(0.4);  // the first line has faded in
    const float stageScale = find(kEditor + "/TemplateAnchor/Stage")->worldMatrix().scale().x;
    ASSERT_LT(stageScale, 0.9f) << "the stage is meant to be shown smaller than the video here";

    struct Drag {
        const char* what;
        eng::Vec2 by;
        int frames;
    };
    // A quick drag, and a slow one whose first steps stay under the drag threshold.
    for (const Drag& d : {Drag{"quick", {90, 120}, 8}, Drag{"slow", {-60, -24}, 20}}) {
        SCOPED_TRACE(d.what);
        const uitest::Frame before = frame();
        const auto from = lyricAt(before);
        ASSERT_TRUE(from) << "no lyric line on screen";
        const eng::Vec2 press = eng::InputDriver::centerOf(*controller->currentAssetBundleObject->find(kLine));
        input->drag(press, press + d.by, d.frames);
        settle();
        const uitest::Frame after = frame();
        const auto to = lyricAt(after);
        ASSERT_TRUE(to) << "the lyric line left the screen";
        EXPECT_NEAR(to->x - from->x, d.by.x, 1.5f);
        EXPECT_NEAR(to->y - from->y, d.by.y, 1.5f);
        if (HasFailure()) keepFrame(after, std::string("lyrics-drag-") + d.what + ".png");
    }
}

}  // namespace
