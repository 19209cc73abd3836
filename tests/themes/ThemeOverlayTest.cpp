// The overlay over the template and the photos takes its beat colours from the template object,
// and from a magic theme once the theme has taken the template's place: read back as drawn, beside
// the photo, after taps on the magic picker. Each object's beat colours and rest colour are one
// colour, so that the overlay shows it whether or not a beat has just come. The overlay lies at
// half strength over what is beneath it, which is what a template without beat colours shows.

#include <gtest/gtest.h>

#include <optional>

#include "editor/EditorTestSupport.h"
#include "effects/EffectTestSupport.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace editortest;

const std::string kPanel = kEditor + "/VideoEditing";
const std::string kList = kPanel + "/MagicSelection/ThemeList/ThemeLists/Birthday_ContentScroll/Content";
const std::string kAnchor = kEditor + "/TemplateAnchor/Stage/Template";

struct ThemeOverlayTest : EditorTest {
    // A point of the overlay that neither the photos nor the template's parts cover: the stage's
    // left edge at half its height.
    uitest::Rgba overlayPixel() {
        const auto corners = eng::RectTransform::of(find(kEditor + "/TemplateAnchor/Stage"))->worldCorners();
        const float x = corners[0].x + (corners[2].x - corners[0].x) * 0.03f;
        const float y = (corners[0].y + corners[2].y) / 2;
        return frame().at(static_cast<int>(x), static_cast<int>(y));
    }
    std::string placed() {
        auto* a = find(kAnchor);
        return a && a->childCount() > 0 ? a->child(0)->name : std::string();
    }
};

TEST_F(ThemeOverlayTest, MagicThemeBringsItsBeatColoursToTheOverlay) {
    const eng::Color blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    startWith({{.asset = "party", .beatColors = std::vector<eng::Color>{blue}, .restColor = blue}});
    struct Row {
        TestTemplate theme;
        std::optional<uitest::Rgba> overlay;  // its colour after the theme is applied, if any
    };
    const Row rows[] = {
        {{.asset = "m_green", .clipSeconds = 20, .beatColors = std::vector<eng::Color>{green}, .restColor = green},
         uitest::Rgba{0, 255, 0, 255}},
        // Without its own colours a theme leaves the overlay as it was.
        {{.asset = "m_plain", .clipSeconds = 20}, uitest::Rgba{0, 255, 0, 255}},
        // Empty beat colours turn the overlay clear and still.
        {{.asset = "m_dark", .clipSeconds = 20, .beatColors = std::vector<eng::Color>{}, .restColor = green},
         std::nullopt},
    };
    json magic = json::array();
    for (const Row& row : rows) {
        magic.push_back(json{{"magic_cat_name", "Birthday"},
                             {"magic_thumbnail", ""},
                             {"android_velto_asset", row.theme.asset},
                             {"android_velto_crc", "1"}});
        packagetest::writeZip(app.dataRoot / "magic" / row.theme.asset, templatePackage(row.theme));
    }
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccategory.json",
                        json{{"MAGIC_CATEGORY", json::array({json{{"name", "Birthday"}, {"image", "b.png"}}})}}.dump());
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccontents.json", json{{"MAGIC_CONTENT", magic}}.dump());
    startDrawing();
    open("party");
    // The overlay eases to its rest colour over a few seconds.
    play(4);
    const uitest::Rgba first = overlayPixel();
    tap(kPanel + "/BottomBtn/MagicTab");
    tap(kPanel + "/MagicSelection/ThemeList/ThemeSelection/Categories/Birthday");
    std::vector<uitest::Rgba> drawn;
    for (const Row& row : rows) {
        tap(kList + "/" + row.theme.asset);
        ASSERT_TRUE(app.runUntil([&] { return placed() == row.theme.asset && controller->videoAnimator; }));
        play(4);
        drawn.push_back(overlayPixel());
    }
    // The last theme's clear overlay shows what lies beneath.
    const uitest::Rgba beneath = drawn.back();
    const auto halfOver = [&](uitest::Rgba colour) {
        for (std::size_t c = 0; c < 3; ++c) colour[c] = (colour[c] + beneath[c] + 1) / 2;
        return colour;
    };
    fxtest::expectColor(first, halfOver({0, 0, 255, 255}), "the template's colour", 6);
    for (std::size_t i = 0; i + 1 < drawn.size(); ++i)
        fxtest::expectColor(drawn[i], halfOver(*rows[i].overlay), rows[i].theme.asset, 6);
    EXPECT_LT(beneath[0] + beneath[1] + beneath[2], 3 * 48) << "the editor's dark background, no colour over it";
}

}  // namespace
