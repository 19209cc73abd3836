// The lyrics and magic theme pickers of the editor, used by taps on the real scene: the pickers
// built from the cached catalogs in order with their thumbnails from a content server on
// 127.0.0.1, a theme picked by one tap (downloaded first when it is not on the device, its tile
// showing the download rather than a choice until it is applied), another pick made meanwhile
// winning over a download still running, "None", a magic theme that keeps the photos, the name,
// the music and the lyrics, and a broken package that leaves the editor as it was with a toast.

#include <gtest/gtest.h>

#include "content/NumberFormat.h"
#include "editor/EditorTestSupport.h"
#include "editor/LyricsThemeManager.h"
#include "editor/SetThemeDetailsOnButton.h"
#include "engine/StoredSettings.h"
#include "engine/ui/RectTransform.h"
#include "platform/Toast.h"

namespace {

using namespace editortest;

const std::string kPanel = kEditor + "/VideoEditing";
const std::string kMagic = kPanel + "/MagicSelection/ThemeList";
const std::string kLyrics = kPanel + "/LyricsSelection/ThemeList/Buttons/Content";
const std::string kHolder = kEditor + "/TemplateAnchor/Stage/LyricsHolder";
const std::string kAnchor = kEditor + "/TemplateAnchor/Stage/Template";

// A lyrics theme: a lyric block of two lines whose text groups take the lyrics in turn.
packagetest::Files lyricsThemePackage(const std::string& asset) {
    auto line = [](const char* name) {
        return json{{"name", name},
                    {"components", json::array({rect({0.5, 0.5}, {0.5, 0.5}, {0, -200}, {600, 100}),
                                                json{{"type", "CanvasGroup"}, {"alpha", 0}},
                                                json{{"type", "Text"}, {"fontSize", 40}}})}};
    };
    json root{
        {"name", asset},
        {"components",
         json::array({json{{"type", "RectTransform"}}, json{{"type", "Animator"}, {"controller", "package:lyrics"}},
                      json{{"type", "LyricalSync"},
                           {"anim", json{{"ref", "."}}},
                           {"lyricsTxt", json::array({json{{"texts", json::array({json{{"ref", "./Line0"}}})}},
                                                      json{{"texts", json::array({json{{"ref", "./Line1"}}})}}})}}})},
        {"children", json::array({line("Line0"), line("Line1")})}};
    json manifest{{"format", 1}, {"name", asset}};
    manifest["objects"][asset] = "objects/theme.json";
    manifest["resources"]["animations"]["lyrics"] = "animations/lyrics.json";
    return {{"manifest.json", manifest.dump(2)},
            {"objects/theme.json", json{{"objects", json::array({root})}}.dump(2)},
            {"animations/lyrics.json", lyricController().dump(2)}};
}

struct ThemePickerTest : EditorTest {
    // Catalogs in the cache as the catalog chain leaves them; thumbnails and packages on the server.
    void seedThemes() {
        const fs::path root = app.dataRoot;
        const json categories{{"MAGIC_CATEGORY", json::array({json{{"name", "Birthday"}, {"image", "bday.png"}},
                                                              json{{"name", "Wedding"}, {"image", "wed.png"}}})}};
        const json magic{{"MAGIC_CONTENT", json::array({
                                               json{{"magic_cat_name", "Birthday"},
                                                    {"magic_thumbnail", "m_gold.png"},
                                                    {"android_velto_asset", "m_gold"},
                                                    {"android_velto_crc", "11"}},
                                               json{{"magic_cat_name", "Wedding"},
                                                    {"magic_thumbnail", "m_lace.png"},
                                                    {"android_velto_asset", "m_lace"},
                                                    {"android_velto_crc", "12"}},
                                               json{{"magic_cat_name", "Birthday"},
                                                    {"magic_thumbnail", "m_stars.png"},
                                                    {"android_velto_asset", "m_stars"},
                                                    {"android_velto_crc", "13"}},
                                           })}};
        const json lyrics{{"LYRICS_CONTENT", json::array({json{{"lyrics_thumbnail", "l_neon.png"},
                                                               {"android_velto_asset", "l_neon"},
                                                               {"android_velto_crc", "21"}},
                                                          json{{"lyrics_thumbnail", "l_broken.png"},
                                                               {"android_velto_asset", "l_broken"},
                                                               {"android_velto_crc", "22"}}})}};
        tooltest::writeFile(root / "MagicEffects/magiccategory.json", categories.dump());
        tooltest::writeFile(root / "MagicEffects/magiccontents.json", magic.dump());
        tooltest::writeFile(root / "BeatEffects/lyricscontents.json", lyrics.dump());
        for (const char* name : {"m_gold.png", "m_lace.png", "m_stars.png"})
            put(std::string("images/magic_contents/") + name, packagetest::solidPng(16, 28, 250, 200, 0));
        for (const char* name : {"l_neon.png", "l_broken.png"})
            put(std::string("images/lyrics_contents/") + name, packagetest::solidPng(16, 28, 0, 200, 250));
        fs::create_directories(site.path() / "uploads/android/magic_contents");
        fs::create_directories(site.path() / "uploads/android/lyrics_contents");
        for (const char* name : {"m_gold", "m_stars"}) {
            TestTemplate theme{.asset = name, .clipSeconds = 20};
            packagetest::writeZip(site.path() / "uploads/android/magic_contents" / name, templatePackage(theme));
        }
        packagetest::writeZip(site.path() / "uploads/android/lyrics_contents/l_neon", lyricsThemePackage("l_neon"));
        put("uploads/android/lyrics_contents/l_broken", contenttest::bytesOf(4000));
    }

    void start(bool draw = false) {
        startWith({{.asset = "party"}});
        if (draw) startDrawing();
        seedThemes();
        open("party");
    }
    // A tile's pixels as the window draws them: a quarter up from its lower edge (clear of the
    // progress text), and its lower edge where the chosen mark lies.
    struct TilePixels {
        uitest::Rgba face, lowerEdge;
    };
    TilePixels tilePixels(const uitest::Frame& f, const std::string& path) {
        const auto corners = eng::RectTransform::of(find(path))->worldCorners();
        const int x = static_cast<int>((corners[0].x + corners[2].x) / 2);
        // The chosen mark is a bar 4 to 12 units above the tile's lower edge (of its 244).
        const float height = corners[2].y - corners[0].y;
        return {f.at(x, static_cast<int>(corners[0].y + height / 4)),
                f.at(x, static_cast<int>(corners[0].y + height * 8 / 244.2f))};
    }
    static bool accent(const uitest::Rgba& p) { return p[0] > 200 && p[1] < 130 && p[2] > 100 && p[2] < 190; }

    std::vector<std::string> childNames(const std::string& path) {
        std::vector<std::string> out;
        if (auto* o = find(path))
            for (std::size_t i = 0; i < o->childCount(); ++i) out.push_back(o->child(i)->name);
        return out;
    }
    SetThemeDetailsOnButton* button(const std::string& path) {
        auto* o = find(path);
        return o ? o->getComponent<SetThemeDetailsOnButton>() : nullptr;
    }
    bool chosen(const std::string& path) { return find(path)->getComponent<eng::Toggle>()->isOn; }
    // The tile's chosen mark (its toggle's graphic) is seen.
    bool markShown(const std::string& path) {
        auto* mark = find(path)->getComponent<eng::Toggle>()->graphic.get();
        return mark && mark->activeInHierarchy();
    }
    // Taps a theme button that is not on the device, its package held at the server, so that the
    // tile is seen while it downloads: its progress shows, it is not chosen and nothing is applied
    // yet, and the theme applied before (`applied`, if any) stays chosen. `release` lets the
    // download end.
    void tapWhileHeld(const std::string& path, const std::string& applied = {}) {
        auto* b = button(path);
        ASSERT_NE(b, nullptr) << path;
        const std::string before = anchorChild();
        const auto lyricsBefore = childNames(kHolder);
        server->setHold(tools::ContentServer::HoldFault{.pattern = "/uploads/android/"});
        tap(path);
        ASSERT_TRUE(app.runUntil([&] { return server->heldCount() > 0; }));
        app.engine->run(3);
        EXPECT_FALSE(find(path + "/Badge")->activeSelf());
        EXPECT_TRUE(find(path + "/DownloadPopup")->activeSelf());
        EXPECT_EQ(find(path + "/DownloadPopup/Percentage")->getComponent<eng::Text>()->text, NumberFormat::percent1(0));
        EXPECT_TRUE(b->isDownloading());
        EXPECT_FALSE(chosen(path));
        EXPECT_FALSE(markShown(path));
        if (!applied.empty()) EXPECT_TRUE(chosen(applied)) << "the theme in use is no longer shown chosen";
        // The editor stays usable: no loading screen over it.
        EXPECT_FALSE(shown("Canvas/LoadingScreen"));
        EXPECT_EQ(anchorChild(), before);
        EXPECT_EQ(childNames(kHolder), lyricsBefore);
    }
    void release(const std::string& path) {
        server->setHold(std::nullopt);
        server->releaseAll();
        auto* b = button(path);
        ASSERT_TRUE(app.runUntil(
            [&] { return !b->isDownloading() && !b->isLoading() && !find(path + "/DownloadPopup")->activeSelf(); }));
    }
    std::string anchorChild() {
        auto* a = find(kAnchor);
        return a && a->childCount() > 0 ? a->child(0)->name : std::string();
    }
    std::string magicList() { return kMagic + "/ThemeLists/Birthday_ContentScroll/Content"; }
    void openMagicPicker() {
        tap(kPanel + "/BottomBtn/MagicTab");
        tap(kMagic + "/ThemeSelection/Categories/Birthday");
        ASSERT_TRUE(shown(magicList()));
    }
};

TEST_F(ThemePickerTest, PickersFollowTheCatalogsWithThumbnails) {
    start();
    // Every category of the catalog, the first with its themes in catalog order; the lyrics list
    // after its fixed "None".
    EXPECT_EQ(childNames(kMagic + "/ThemeSelection/Categories"), (std::vector<std::string>{"Birthday", "Wedding"}));
    EXPECT_EQ(childNames(magicList()), (std::vector<std::string>{"m_gold", "m_stars"}));
    EXPECT_EQ(childNames(kLyrics), (std::vector<std::string>{"None", "l_neon", "l_broken"}));
    // Each thumbnail is fetched into its cache and shown (the server's yellow or blue picture);
    // every button shows its download badge.
    struct Row {
        std::string button, cached;
        std::uint8_t red, blue;
    };
    for (const Row& row : {Row{magicList() + "/m_gold", "MagicEffects_Thumbnail/m_gold.png", 250, 0},
                           Row{magicList() + "/m_stars", "MagicEffects_Thumbnail/m_stars.png", 250, 0},
                           Row{kLyrics + "/l_neon", "BeatEffects_Thumbnail/l_neon.png", 0, 250}}) {
        SCOPED_TRACE(row.button);
        ASSERT_TRUE(app.runUntil([&] {
            auto& texture = button(row.button)->image->texture;
            return fs::exists(app.dataRoot / row.cached) && texture && texture->width() > 0 &&
                   texture->pixels().size() >= 4 && texture->pixels()[1] == 200;
        }));
        const auto& pixels = button(row.button)->image->texture->pixels();
        EXPECT_EQ(pixels[0], row.red);
        EXPECT_EQ(pixels[2], row.blue);
        EXPECT_TRUE(find(row.button + "/Badge")->activeSelf());
    }
    // Opening the editor again builds nothing twice.
    leaveByBackButton();
    open("party");
    EXPECT_EQ(childNames(magicList()).size(), 2u);
    EXPECT_EQ(childNames(kLyrics).size(), 3u);
}

// The lyrics catalog is stored after the editor opened (a slow catalog chain): its picker fills
// once it is there, and the magic picker is not built twice.
TEST_F(ThemePickerTest, ALyricsCatalogStoredLateStillFillsItsPicker) {
    startWith({{.asset = "party"}});
    seedThemes();
    const fs::path lyricsCatalog = app.dataRoot / "BeatEffects/lyricscontents.json";
    const std::string catalog = tooltest::readFile(lyricsCatalog);
    fs::remove(lyricsCatalog);
    open("party");
    play(6);
    EXPECT_EQ(childNames(kLyrics), std::vector<std::string>{"None"});
    tooltest::writeFile(lyricsCatalog, catalog);
    play(1.5);
    EXPECT_EQ(childNames(kLyrics), (std::vector<std::string>{"None", "l_neon", "l_broken"}));
    EXPECT_EQ(childNames(kMagic + "/ThemeSelection/Categories"), (std::vector<std::string>{"Birthday", "Wedding"}));
}

TEST_F(ThemePickerTest, MagicThemeReplacesTheTemplateKeepingPhotosNameMusicAndLyrics) {
    start();
    // What the user brought: a photo on the first slot and a name.
    auto photo = std::make_shared<eng::Texture2D>(2, 2, std::vector<std::uint8_t>(16, 200));
    controller->selectImgsList[0].selectedImgs[0]->texture = photo;
    eng::StoredSettings::setString(VideoEditor::kNameKey, "Ada");
    auto music = controller->videoAudioClip;
    openMagicPicker();

    struct Case {
        const char* theme;
        bool onDevice;
    };
    // m_stars is on the device before its tap: one tap applies it.
    packagetest::writeZip(app.dataRoot / "magic/m_stars", templatePackage({.asset = "m_stars", .clipSeconds = 20}));
    for (const Case c : {Case{"m_stars", true}, Case{"m_gold", false}}) {
        SCOPED_TRACE(c.theme);
        const std::string path = magicList() + "/" + c.theme;
        if (c.onDevice) {
            tap(path);
        } else {
            tapWhileHeld(path, magicList() + "/m_stars");
            release(path);
        }
        // The one tap applies it, and only then the tile shows it chosen (the other one not).
        ASSERT_TRUE(app.runUntil([&] { return anchorChild() == c.theme && controller->videoAnimator; }));
        EXPECT_TRUE(chosen(path));
        EXPECT_TRUE(markShown(path));
        for (const char* other : {"m_gold", "m_stars"})
            if (std::string(other) != c.theme) EXPECT_FALSE(chosen(magicList() + "/" + other)) << other;
        auto* placed = find(kAnchor)->child(0);
        EXPECT_EQ(find(kAnchor)->childCount(), 1u);
        EXPECT_EQ(controller->currentAssetBundleObject.get(), placed);
        EXPECT_EQ(placed->transform.localScale.x, 1.0f);
        // Kept: the photo, the music (playing again from the start), the name on the theme's label.
        EXPECT_EQ(controller->selectImgsList[0].selectedImgs[0]->texture, photo);
        EXPECT_EQ(controller->videoAudioClip, music);
        EXPECT_TRUE(controller->video_audioSource->isPlaying());
        EXPECT_EQ(placed->find("Name")->getComponent<eng::Text>()->text, "Ada");
        // The theme's clip (20 s) is timed to the 60 s music, and its lyric block has the lyrics.
        EXPECT_NEAR(controller->videoAnimator->speed, 20.0f / musicSeconds(songFile()), 1e-3);
        play(2.5);
        EXPECT_EQ(placed->find("Lyrics/Line1")->getComponent<eng::Text>()->text, "two");
        // Its bar reddens with its own clip, timed to the music.
        EXPECT_GT(placed->find("Bar")->getComponent<eng::Image>()->color.r, 0.0f);
    }
}

TEST_F(ThemePickerTest, LyricsThemeAppliesAfterItsDownloadAndNoneSwitchesItOff) {
    start();
    tap(kPanel + "/BottomBtn/LyricsTab");
    const std::string neon = kLyrics + "/l_neon";
    tapWhileHeld(neon);
    release(neon);
    EXPECT_TRUE(fs::exists(app.dataRoot / "beats/l_neon"));
    ASSERT_TRUE(app.runUntil([&] { return childNames(kHolder) == std::vector<std::string>{"l_neon"}; }));
    EXPECT_TRUE(chosen(neon));
    EXPECT_TRUE(shown(kHolder));
    play(0.8);
    auto* block = find(kHolder)->child(0);
    EXPECT_EQ(block->find("Line0")->getComponent<eng::Text>()->text, "one");
    EXPECT_EQ(controller->_lyrics->gameObject(), block);
    // The template's own clip still drives the template.
    EXPECT_EQ(controller->videoAnimator->gameObject(), find(kAnchor)->child(0));
    // Applied again: the earlier block goes first.
    eng::Ref<eng::GameObject> first(block);
    tap(neon);
    ASSERT_TRUE(app.runUntil([&] { return !first && find(kHolder)->childCount() == 1; }));
    EXPECT_EQ(find(kHolder)->childCount(), 1u);

    EXPECT_TRUE(chosen(neon)) << "tapped again, the applied theme stays chosen";

    app.engine->run(3);
    tap(kLyrics + "/None");
    EXPECT_TRUE(chosen(kLyrics + "/None"));
    EXPECT_FALSE(chosen(neon));
    EXPECT_FALSE(shown(kHolder));
    // Closing the editor removes the lyrics theme.
    leaveByBackButton();
    app.engine->run(2);
    EXPECT_EQ(find(kHolder)->childCount(), 0u);
}

// A download still running when the user picks something else is not applied when it ends.
// Judged on the window's pixels too: the downloading tile is dimmed under its progress, with no
// chosen mark; the mark is drawn on the applied tile only.
TEST_F(ThemePickerTest, APickMadeWhileAThemeDownloadsWins) {
    start(true);
    packagetest::writeZip(app.dataRoot / "magic/m_stars", templatePackage({.asset = "m_stars", .clipSeconds = 20}));
    openMagicPicker();
    const std::string gold = magicList() + "/m_gold", stars = magicList() + "/m_stars";
    // Both thumbnails (the same yellow) are shown before the taps.
    ASSERT_TRUE(app.runUntil([&] {
        for (const std::string& tile : {gold, stars}) {
            auto& texture = button(tile)->image->texture;
            if (!texture || texture->pixels().size() < 4 || texture->pixels()[1] != 200) return false;
        }
        return true;
    }));
    tapWhileHeld(gold);
    {
        const uitest::Frame f = frame();
        const TilePixels downloading = tilePixels(f, gold), idle = tilePixels(f, stars);

        EXPECT_LT(downloading.face[0], idle.face[0] * 0.6 + 4) << "the downloading tile is not dimmed";
        EXPECT_GT(idle.face[0], 20) << "the thumbnail is not drawn";
        EXPECT_FALSE(accent(downloading.lowerEdge)) << "the downloading tile shows the chosen mark";
    }
    tap(stars);
    ASSERT_TRUE(app.runUntil([&] { return anchorChild() == "m_stars" && !shown("Canvas/LoadingScreen"); }));
    release(gold);
    app.engine->run(10);
    EXPECT_EQ(anchorChild(), "m_stars");
    EXPECT_TRUE(chosen(stars));
    EXPECT_FALSE(chosen(gold));
    {
        const uitest::Frame f = frame();
        EXPECT_TRUE(accent(tilePixels(f, stars).lowerEdge)) << "the applied tile shows no chosen mark";
        EXPECT_FALSE(accent(tilePixels(f, gold).lowerEdge));
    }
    EXPECT_FALSE(find(gold + "/Badge")->activeSelf()) << "its package is on the device now";

    // "None" picked while a lyrics theme downloads: no lyrics.
    tap(kPanel + "/BottomBtn/LyricsTab");
    const std::string neon = kLyrics + "/l_neon";
    tapWhileHeld(neon);
    tap(kLyrics + "/None");
    release(neon);
    app.engine->run(10);
    EXPECT_EQ(find(kHolder)->childCount(), 0u);
    EXPECT_FALSE(chosen(neon));
    EXPECT_TRUE(chosen(kLyrics + "/None"));
}

TEST_F(ThemePickerTest, BrokenThemePackageLeavesTheEditorUnchangedWithAToast) {
    start();
    tap(kPanel + "/BottomBtn/LyricsTab");
    const std::string broken = kLyrics + "/l_broken";
    auto* templateObject = controller->currentAssetBundleObject.get();
    const auto toasts = platform::Toast::history().size();
    tap(broken);
    ASSERT_TRUE(app.runUntil([&] { return platform::Toast::history().size() > toasts; }));
    EXPECT_EQ(platform::Toast::history().back().text, SetThemeDetailsOnButton::kBroken);
    ASSERT_TRUE(app.runUntil([&] { return !button(broken)->isDownloading(); }));
    app.engine->run(3);
    // Not kept, so that a later tap fetches it again; the badge says so.
    EXPECT_FALSE(fs::exists(app.dataRoot / "beats/l_broken"));
    EXPECT_TRUE(shown(broken + "/Badge"));
    EXPECT_FALSE(shown(broken + "/DownloadPopup"));
    EXPECT_FALSE(shown("Canvas/LoadingScreen"));
    EXPECT_EQ(find(kHolder)->childCount(), 0u);
    EXPECT_EQ(controller->currentAssetBundleObject.get(), templateObject);
}

}  // namespace
