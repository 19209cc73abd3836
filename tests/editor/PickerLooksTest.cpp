// What the editor's pickers show, judged on drawn frames of the real scene with a content server
// on 127.0.0.1: magic categories carry their names and mark the one shown, theme tiles show
// their thumbnail as it is (not dimmed) with the theme's name, the applied filter's chip is
// marked (and only it), and the Shake chip's preview stays clear of its label while it shakes.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/SetThemeDetailsOnButton.h"

namespace {

using namespace editortest;

const std::string kPanel = "Canvas/VideoEditingScreen/VideoEditing";
const std::string kMagic = kPanel + "/MagicSelection/ThemeList";
const std::string kFilters = kPanel + "/BeatSelection/FilterList/Content/";

// A thumbnail's colour: bright, so that a dimmed tile shows far darker.
constexpr std::uint8_t kThumb[3] = {230, 200, 60};

int difference(const uitest::Rgba& a, const uitest::Rgba& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

struct PickerLooksTest : EditorTest {
    void SetUp() override {
        startWith({{.asset = "party"}});
        const json categories{{"MAGIC_CATEGORY", json::array({json{{"name", "Birthday"}, {"image", "bday.png"}},
                                                              json{{"name", "Wedding"}, {"image", "wed.png"}}})}};
        json magic = json::array();
        for (const auto& [asset, name, category] :
             {std::tuple{"m_gold", "Gold Rush", "Birthday"}, std::tuple{"m_lace", "Lace", "Wedding"}}) {
            magic.push_back(json{{"magic_cat_name", category},
                                 {"magic_name", name},
                                 {"magic_thumbnail", std::string(asset) + ".png"},
                                 {"android_velto_asset", asset},
                                 {"android_velto_crc", "1"}});
            put(std::string("images/magic_contents/") + asset + ".png",
                packagetest::solidPng(24, 32, kThumb[0], kThumb[1], kThumb[2]));
        }
        tooltest::writeFile(app.dataRoot / "MagicEffects/magiccategory.json", categories.dump());
        tooltest::writeFile(app.dataRoot / "MagicEffects/magiccontents.json", json{{"MAGIC_CONTENT", magic}}.dump());
        startDrawing();
        open("party");
    }
    uitest::Rgba drawnAt(const std::string& path, float fx, float fy) {
        return uitest::drawnAt(*app.engine, *ui, *find(path), fx, fy);
    }
    int textPixels(const std::string& path) {
        return uitest::drawnTextPixels(*app.engine, *ui, *find(path)->getComponent<eng::Text>());
    }
};

TEST_F(PickerLooksTest, MagicCategoriesAndThemeTilesShowTheirNamesAndPictures) {
    tap(kPanel + "/BottomBtn/MagicTab");
    const std::string categories = kMagic + "/ThemeSelection/Categories/";
    for (const char* category : {"Birthday", "Wedding"}) {
        SCOPED_TRACE(category);
        EXPECT_EQ(find(categories + category + "/Label")->getComponent<eng::Text>()->text, category);
        EXPECT_GT(textPixels(categories + category + "/Label"), 40);
    }
    // The first category is the one marked, beside its icon.
    EXPECT_GT(difference(drawnAt(categories + "Birthday", 0.5f, 0.97f), drawnAt(categories + "Wedding", 0.5f, 0.97f)),
              150);

    tap(categories + "Birthday");
    const std::string tile = kMagic + "/ThemeLists/Birthday_ContentScroll/Content/m_gold";
    auto* button = find(tile)->getComponent<SetThemeDetailsOnButton>();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(app.runUntil([&] { return button->image && button->image->texture; }));
    app.engine->run(2);
    // The thumbnail drawn in its own colour, and the theme's name on the tile.
    const uitest::Rgba picture = drawnAt(tile, 0.5f, 0.6f);
    EXPECT_LT(difference(picture, {kThumb[0], kThumb[1], kThumb[2], 255}), 30)
        << picture[0] << "," << picture[1] << "," << picture[2];
    EXPECT_EQ(button->nameLabel->text, "Gold Rush");
    EXPECT_GT(textPixels(tile + "/NameBar/Name"), 40);
}

TEST_F(PickerLooksTest, TheAppliedFilterIsMarkedAndTheShakePreviewKeepsClearOfItsLabel) {
    tap(kPanel + "/BottomBtn/BeatTab");
    // Behind the chips' labels: the chip's own background, or the mark.
    const auto behindLabel = [&](const char* chip) { return drawnAt(kFilters + chip, 0.04f, 0.04f); };
    const uitest::Rgba unmarked = behindLabel("Grey");
    EXPECT_LT(difference(behindLabel("Sepia"), unmarked), 12);
    for (const char* chosen : {"Sepia", "Blur", "None"}) {
        SCOPED_TRACE(chosen);
        tap(kFilters + chosen);
        for (const char* chip : {"None", "Grey", "Sepia", "Blur"}) {
            SCOPED_TRACE(chip);
            const int apart = difference(behindLabel(chip), unmarked);
            if (std::string(chip) == chosen) {
                EXPECT_GT(apart, 150);
            } else if (std::string(chip) != "Grey") {
                EXPECT_LT(apart, 12);
            }
        }
    }

    // The Shake preview at rest and while it shakes with the music: above its label, inside its
    // chip (give or take the shake).
    auto* chip = eng::RectTransform::of(find(kFilters + "Shake"));
    auto* label = eng::RectTransform::of(find(kFilters + "Shake/Label"));
    auto* preview = eng::RectTransform::of(find(kFilters + "Shake/Holder/Source"));
    ASSERT_NE(preview, nullptr);
    for (int i = 0; i < 90; ++i) {
        app.engine->runFrame();
        ASSERT_GE(preview->worldCorners()[0].y + 14, label->worldCorners()[2].y) << "frame " << i;
        ASSERT_LE(preview->worldCorners()[2].y, chip->worldCorners()[2].y + 14) << "frame " << i;
    }
}

}  // namespace
