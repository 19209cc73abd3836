// The theme pickers' categories, used by taps on the real scene with a content server on
// 127.0.0.1: each magic category's button opens its own list, filled on its first tap with that
// category's themes in catalog order and their thumbnails; the lyrics picker's category row shows
// one category's themes at a time (themes without a category in every one), also when the
// thumbnails arrive after the user switched categories.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/SetThemeDetailsOnButton.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace editortest;

const std::string kPanel = "Canvas/VideoEditingScreen/VideoEditing";
const std::string kMagic = kPanel + "/MagicSelection/ThemeList";
const std::string kLyricsPanel = kPanel + "/LyricsSelection";
const std::string kLyrics = kLyricsPanel + "/ThemeList/Buttons/Content";

struct Theme {
    const char* asset;
    const char* category;  // empty: none
    std::uint8_t red;      // of its thumbnail, which is (red, 100, 50)
};

// Magic themes of two categories, interleaved in the catalog.
const Theme kMagicThemes[] = {
    {"m_gold", "Birthday", 10}, {"m_lace", "Wedding", 20}, {"m_stars", "Birthday", 30}, {"m_veil", "Wedding", 40}};
// Lyrics themes of two categories and one without.
const Theme kLyricsThemes[] = {
    {"l_neon", "Party", 50}, {"l_moon", "Calm", 60}, {"l_plain", "", 70}, {"l_candy", "Party", 80}};

struct ThemeCategoriesTest : EditorTest {
    void seedThemes() {
        const fs::path root = app.dataRoot;
        const json categories{{"MAGIC_CATEGORY", json::array({json{{"name", "Birthday"}, {"image", "bday.png"}},
                                                              json{{"name", "Wedding"}, {"image", "wed.png"}}})}};
        json magic = json::array(), lyrics = json::array();
        for (const Theme& t : kMagicThemes) {
            magic.push_back(json{{"magic_cat_name", t.category},
                                 {"magic_thumbnail", std::string(t.asset) + ".png"},
                                 {"android_velto_asset", t.asset},
                                 {"android_velto_crc", "1"}});
            put(std::string("images/magic_contents/") + t.asset + ".png",
                packagetest::solidPng(16, 28, t.red, 100, 50));
        }
        for (const Theme& t : kLyricsThemes) {
            json record{{"lyrics_thumbnail", std::string(t.asset) + ".png"},
                        {"android_velto_asset", t.asset},
                        {"android_velto_crc", "2"}};
            if (*t.category) record["lyrics_cat_name"] = t.category;
            lyrics.push_back(record);
            put(std::string("images/lyrics_contents/") + t.asset + ".png",
                packagetest::solidPng(16, 28, t.red, 100, 50));
        }
        tooltest::writeFile(root / "MagicEffects/magiccategory.json", categories.dump());
        tooltest::writeFile(root / "MagicEffects/magiccontents.json", json{{"MAGIC_CONTENT", magic}}.dump());
        tooltest::writeFile(root / "BeatEffects/lyricscontents.json", json{{"LYRICS_CONTENT", lyrics}}.dump());
    }

    std::vector<std::string> childNames(const std::string& path, bool shownOnly) {
        std::vector<std::string> out;
        if (auto* o = find(path))
            for (std::size_t i = 0; i < o->childCount(); ++i)
                if (!shownOnly || o->child(i)->activeSelf()) out.push_back(o->child(i)->name);
        return out;
    }
    std::vector<std::string> themesOf(const Theme (&themes)[4], const std::string& category, bool withUncategorised) {
        std::vector<std::string> out;
        for (const Theme& t : themes)
            if (t.category == category || (withUncategorised && !*t.category)) out.push_back(t.asset);
        return out;
    }
    // Waits until every button of the list shows its own thumbnail, fetched into the cache.
    void expectThumbnails(const std::string& list, const Theme (&themes)[4]) {
        for (const std::string& name : childNames(list, true)) {
            if (name == "None") continue;
            SCOPED_TRACE(name);
            auto* button = find(list + "/" + name)->getComponent<SetThemeDetailsOnButton>();
            ASSERT_NE(button, nullptr);
            std::uint8_t red = 0;
            for (const Theme& t : themes)
                if (name == t.asset) red = t.red;
            ASSERT_TRUE(app.runUntil([&] {
                auto& texture = button->image->texture;
                return texture && texture->pixels().size() >= 4 && texture->pixels()[1] == 100;
            }));
            EXPECT_EQ(button->image->texture->pixels()[0], red);
        }
    }
};

TEST_F(ThemeCategoriesTest, EachMagicCategoryListsItsThemesInCatalogOrder) {
    startWith({{.asset = "party"}});
    seedThemes();
    open("party");
    tap(kPanel + "/BottomBtn/MagicTab");
    const std::string categories = kMagic + "/ThemeSelection/Categories";
    EXPECT_EQ(childNames(categories, false), (std::vector<std::string>{"Birthday", "Wedding"}));
    // Each category in turn, and the first again: its own themes, filled once.
    for (const char* category : {"Birthday", "Wedding", "Birthday", "Wedding"}) {
        SCOPED_TRACE(category);
        ASSERT_TRUE(shown(categories)) << "back on the category row";
        tap(categories + "/" + category);
        const std::string list = kMagic + "/ThemeLists/" + category + "_ContentScroll";
        ASSERT_TRUE(shown(list));
        EXPECT_FALSE(shown(categories));
        for (const char* other : {"Birthday", "Wedding"})
            if (std::string(other) != category) EXPECT_FALSE(shown(kMagic + "/ThemeLists/" + other + "_ContentScroll"));
        EXPECT_EQ(childNames(list + "/Content", false), themesOf(kMagicThemes, category, false));
        expectThumbnails(list + "/Content", kMagicThemes);
        tap(list + "/Back");
    }
}

// More categories than the screen holds: the row scrolls under a finger to the last one, which
// opens its list; the row ends with its last button.
TEST_F(ThemeCategoriesTest, AMagicCategoryOffScreenIsReachedByDraggingTheRow) {
    startWith({{.asset = "party"}});
    json categories = json::array();
    for (int i = 0; i < 7; ++i) categories.push_back(json{{"name", "Cat" + std::to_string(i)}, {"image", "c.png"}});
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccategory.json", json{{"MAGIC_CATEGORY", categories}}.dump());
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccontents.json",
                        json{{"MAGIC_CONTENT", json::array({json{{"magic_cat_name", "Cat6"},
                                                                 {"magic_thumbnail", "m_last.png"},
                                                                 {"android_velto_asset", "m_last"},
                                                                 {"android_velto_crc", "1"}}})}}
                            .dump());
    open("party");
    tap(kPanel + "/BottomBtn/MagicTab");
    const std::string row = kMagic + "/ThemeSelection/Categories";
    const float screenRight = eng::RectTransform::of(find("Canvas"))->worldCorners()[2].x;
    auto rightOf = [&](const std::string& path) { return eng::RectTransform::of(find(path))->worldCorners()[2].x; };
    ASSERT_GT(rightOf(row + "/Cat6"), screenRight) << "the last category starts off screen";
    const eng::Vec2 from = eng::InputDriver::centerOf(*find(row + "/Cat3"));
    input->drag(from, from - eng::Vec2{1200, 0}, 20);
    settle();
    play(2);
    EXPECT_LE(rightOf(row + "/Cat6"), screenRight);
    EXPECT_GT(rightOf(row + "/Cat6"), screenRight - 100) << "the row scrolled past its last button";
    tap(row + "/Cat6");
    ASSERT_TRUE(shown(kMagic + "/ThemeLists/Cat6_ContentScroll"));
    EXPECT_EQ(childNames(kMagic + "/ThemeLists/Cat6_ContentScroll/Content", false), std::vector<std::string>{"m_last"});
}

TEST_F(ThemeCategoriesTest, LyricsCategoryRowShowsOneCategoryAtATime) {
    startWith({{.asset = "party"}});
    seedThemes();
    // The thumbnails are held at the server until the user has switched to the second category:
    // a thumbnail that arrives then must not bring back a button of the first.
    server->setHold(tools::ContentServer::HoldFault{.pattern = "/images/lyrics_contents/"});
    open("party");
    tap(kPanel + "/BottomBtn/LyricsTab");
    const std::string row = kLyricsPanel + "/Categories";
    ASSERT_TRUE(shown(row));
    EXPECT_EQ(childNames(row, false), (std::vector<std::string>{"Party", "Calm"}));
    // Every theme is in the list, in catalog order after "None".
    std::vector<std::string> all{"None"};
    for (const Theme& t : kLyricsThemes) all.push_back(t.asset);
    EXPECT_EQ(childNames(kLyrics, false), all);

    struct Step {
        const char* tapped;  // none: the row as it starts
        const char* shownCategory;
    };
    for (const Step step : {Step{nullptr, "Party"}, Step{"Calm", "Calm"}, Step{"Party", "Party"}}) {
        SCOPED_TRACE(step.shownCategory);
        if (step.tapped) tap(row + "/" + step.tapped);
        if (step.tapped && std::string(step.tapped) == "Calm") {
            ASSERT_TRUE(app.runUntil([&] { return server->heldCount() > 0; }));
            server->setHold(std::nullopt);
            server->releaseAll();
        }
        for (const char* category : {"Party", "Calm"})
            EXPECT_EQ(find(row + "/" + category)->getComponent<eng::Toggle>()->isOn,
                      std::string(category) == step.shownCategory);
        std::vector<std::string> expected{"None"};
        for (auto& name : themesOf(kLyricsThemes, step.shownCategory, true)) expected.push_back(name);
        if (step.tapped) expectThumbnails(kLyrics, kLyricsThemes);
        EXPECT_EQ(childNames(kLyrics, true), expected);
    }
}

}  // namespace
