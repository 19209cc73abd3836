// The font picker in the editor, by taps: its buttons come from the cached font catalog (the
// sample site's own fonts) in catalog order, in one toggle group, built 5 s after the picker first
// starts; a missing font is picked by one tap: downloaded from the font server with the button's
// progress (the tile not chosen meanwhile) and then applied, unless another font was picked
// meanwhile; a font already on the device shows on its button and applies at once; an applied
// font reaches every text of every lyric text group and draws other glyphs; before its download
// each button shows its font's sample picture, drawn in that font; a font package the
// server sends broken leaves nothing behind and says so.

#include "editor/EditorTestSupport.h"

#include "editor/FontButton.h"
#include "editor/FontManager.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "tools/SampleFontPacker.h"
#include "ui/UiTestSupport.h"

using namespace editortest;

namespace {

const std::string kStage = kEditor + "/TemplateAnchor/Stage";
const std::string kFonts = kEditor + "/VideoEditing/LyricsSelection/FontList";

std::string key(const std::string& font) { return "package:" + font + "/" + font; }

struct FontPickerTest : EditorTest {
    std::vector<std::string> fontNames;

    // The site's fonts and catalog from the real packer; the catalog already cached on the
    // device (as the synchronisation chain leaves it), `installed` fonts already downloaded.
    // `withSamples` false: a catalog of the older form, whose entries name no sample picture.
    void startWithFonts(const std::vector<std::string>& installed, bool render = false, bool withSamples = true) {
        tools::SampleFontPacker::pack(site.path());
        for (auto& f : tools::SampleFontPacker::sampleFonts()) fontNames.push_back(f.name);
        fs::create_directories(app.dataRoot / "fonts");
        const fs::path catalog = site.path() / "uploads/json/fontcontents.json";
        if (!withSamples) {
            const std::string password = ConstSettings{}.beatEffect_json_DecriptPass;
            json fonts = json::parse(CryptoHelper::encryptName(tooltest::readFile(catalog), password));
            for (auto& entry : fonts["FONT_CONTENT"]) entry.erase("android_thumbnail");
            tooltest::writeFile(catalog, CryptoHelper::encipherWithPassword(fonts.dump(), password));
        }
        fs::copy_file(catalog, app.dataRoot / "fonts/fontcontents.json");
        for (auto& name : installed)
            fs::copy_file(site.path() / "uploads/android/font_contents" / name, app.dataRoot / "fonts" / name);
        startWith({{.asset = "lyrical"}});
        if (render) {
            startDrawing();
        }
        open("lyrical");
        tap(kEditor + "/VideoEditing/BottomBtn/LyricsTab");
        play(FontManager::kBuildDelay + 0.5);
    }
    FontButton* button(const std::string& name) {
        auto* o = find(kFonts + "/Content/" + name);
        return o ? o->getComponent<FontButton>() : nullptr;
    }
    std::vector<std::string> lyricFonts() {
        std::vector<std::string> out;
        for (const char* line : {"Lyrics/Line0", "Lyrics/Line1"})
            out.push_back(controller->currentAssetBundleObject->find(line)->getComponent<eng::Text>()->font);
        return out;
    }
    bool popupShown(FontButton* b) { return b->downloadPopup->activeInHierarchy(); }
    bool badgeShown(FontButton* b) { return b->downloadBadge->activeInHierarchy(); }
};

TEST_F(FontPickerTest, ButtonsFollowTheCatalogAndAFontReachesEveryLyricText) {
    ASSERT_GE(tools::SampleFontPacker::sampleFonts().size(), 3u);
    const std::string present = tools::SampleFontPacker::sampleFonts()[1].name;
    startWithFonts({present});

    // One button per catalog entry, in order, all in the picker's toggle group.
    auto* content = find(kFonts + "/Content");
    ASSERT_NE(content, nullptr);
    std::vector<std::string> order;
    for (auto& child : content->children()) order.push_back(child->name);
    EXPECT_EQ(order, fontNames);
    auto* group = find(kFonts)->getComponent<eng::ToggleGroup>();
    for (auto& name : fontNames)
        EXPECT_EQ(find(kFonts + "/Content/" + name)->getComponent<eng::Toggle>()->group.get(), group);

    // The font on the device: no badge, and its sample drawn in it.
    ASSERT_TRUE(app.runUntil([&] { return !button(present)->newFont.empty(); }));
    EXPECT_FALSE(badgeShown(button(present)));
    EXPECT_EQ(button(present)->text->font, key(present));

    // A missing font: the tap downloads it with the button's popup, the tile not chosen and the
    // lyrics unchanged until it is there; then it is applied and chosen.
    const std::string missing = fontNames[0];
    FontButton* b = button(missing);
    EXPECT_TRUE(badgeShown(b));
    server->setHold(tools::ContentServer::HoldFault{"font_contents/" + missing});
    tap(*b->gameObject());
    EXPECT_TRUE(popupShown(b));
    EXPECT_FALSE(badgeShown(b));
    EXPECT_EQ(b->downloadPercentage->text, "0 %");
    EXPECT_FALSE(b->isChosen());
    server->waitUntilHeld(1);
    tap(*b->gameObject());  // a tap during the download keeps the pick
    EXPECT_FALSE(b->isChosen());
    EXPECT_FALSE(shown(kFonts + "/Loading"));
    EXPECT_EQ(lyricFonts(), (std::vector<std::string>{"", ""}));
    server->setHold(std::nullopt);
    server->releaseAll();
    ASSERT_TRUE(app.runUntil([&] { return lyricFonts()[0] == key(missing); }));
    EXPECT_EQ(lyricFonts(), (std::vector<std::string>{key(missing), key(missing)}));
    EXPECT_FALSE(popupShown(b));
    EXPECT_FALSE(badgeShown(b));
    EXPECT_TRUE(b->isChosen());
    EXPECT_TRUE(fs::exists(app.dataRoot / "fonts" / missing));

    // The font on the device applies at once and alone shows chosen; tapped again it stays so.
    for (int again = 0; again < 2; ++again) {
        tap(*button(present)->gameObject());
        ASSERT_TRUE(app.runUntil([&] { return lyricFonts()[0] == key(present); }));
        EXPECT_EQ(lyricFonts(), (std::vector<std::string>{key(present), key(present)}));
        EXPECT_FALSE(shown(kFonts + "/Loading"));
        EXPECT_TRUE(button(present)->isChosen());
        EXPECT_FALSE(b->isChosen());
    }

    // Another font picked while one downloads: the download does not take the lyrics.
    const std::string late = fontNames[2];
    server->setHold(tools::ContentServer::HoldFault{"font_contents/" + late});
    tap(*button(late)->gameObject());
    server->waitUntilHeld(1);
    EXPECT_FALSE(button(late)->isChosen());
    EXPECT_TRUE(button(present)->isChosen()) << "the font in use is no longer shown chosen";
    tap(*b->gameObject());
    ASSERT_TRUE(app.runUntil([&] { return lyricFonts()[0] == key(missing); }));
    server->setHold(std::nullopt);
    server->releaseAll();
    ASSERT_TRUE(app.runUntil([&] { return !button(late)->isDownloading() && !button(late)->newFont.empty(); }));
    app.engine->run(5);
    EXPECT_EQ(lyricFonts()[0], key(missing));
    EXPECT_TRUE(b->isChosen());
    EXPECT_FALSE(button(late)->isChosen());
    EXPECT_TRUE(contenttest::leftovers(app.dataRoot).empty());
}

// The user picks a font and closes the lyrics panel before it has arrived: it still reaches the
// lyrics, and the tile shows it chosen when the panel opens again.
TEST_F(FontPickerTest, AFontPickedBeforeThePanelClosesIsAppliedWhenItArrives) {
    startWithFonts({});
    const std::string name = fontNames[1];
    FontButton* b = button(name);
    server->setHold(tools::ContentServer::HoldFault{"font_contents/" + name});
    tap(*b->gameObject());
    server->waitUntilHeld(1);
    tap(kEditor + "/VideoEditing/BottomBtn/MagicTab");
    ASSERT_FALSE(shown(kFonts));
    server->setHold(std::nullopt);
    server->releaseAll();
    ASSERT_TRUE(app.runUntil([&] { return lyricFonts()[0] == key(name); }));
    EXPECT_EQ(lyricFonts(), (std::vector<std::string>{key(name), key(name)}));
    tap(kEditor + "/VideoEditing/BottomBtn/LyricsTab");
    EXPECT_TRUE(b->isChosen());
    EXPECT_FALSE(popupShown(b));
    EXPECT_FALSE(badgeShown(b));
    EXPECT_FALSE(b->isDownloading());
}

TEST_F(FontPickerTest, EachButtonShowsItsFontInItsOwnFaceBeforeAndAfterTheDownload) {
    const std::string present = tools::SampleFontPacker::sampleFonts()[1].name;
    startWithFonts({present}, true);
    ASSERT_TRUE(app.runUntil([&] { return !button(present)->newFont.empty(); }));
    const std::vector<std::string> missing{fontNames[0], fontNames[2]};
    ASSERT_TRUE(app.runUntil(
        [&] { return button(missing[0])->showsSamplePicture() && button(missing[1])->showsSamplePicture(); }));
    app.engine->run(2);
    // The upper half of a tile, where its sample writes "Aa" (the same letters on every tile).
    auto upperHalf = [&](const std::string& name) {
        const uitest::Frame f = frame();
        const auto corners = eng::RectTransform::of(button(name)->gameObject())->worldCorners();
        const int middle = static_cast<int>((corners[0].y + corners[2].y) / 2);
        std::vector<uitest::Rgba> crop;
        for (int y = middle; y < static_cast<int>(corners[2].y); ++y)
            for (int x = static_cast<int>(corners[0].x); x < static_cast<int>(corners[2].x); ++x)
                crop.push_back(f.at(x, y));
        return crop;
    };
    auto inked = [](const std::vector<uitest::Rgba>& crop) {
        return std::count_if(crop.begin(), crop.end(), [&](const uitest::Rgba& p) { return p != crop.front(); });
    };
    // Before their packages are here the two missing fonts draw different "Aa" glyphs.
    const auto serif = upperHalf(missing[0]);
    const auto serifBold = upperHalf(missing[1]);
    ASSERT_EQ(serif.size(), serifBold.size());
    ASSERT_FALSE(serif.empty());
    EXPECT_GT(inked(serif), 100);
    EXPECT_GT(inked(serifBold), 100);
    long differing = 0;
    for (std::size_t i = 0; i < serif.size(); ++i) differing += serif[i] != serifBold[i];
    EXPECT_GT(differing, 100);

    // Every button names its font: as text in the font once it is loaded, the picture until then.
    const std::map<std::string, std::string> shownNames{{"DejaVuSerif", "DejaVu Serif"},
                                                        {"DejaVuSansMono", "DejaVu Sans Mono"},
                                                        {"DejaVuSerifBold", "DejaVu Serif Bold"}};
    for (const std::string& name : fontNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(button(name)->text->text, shownNames.at(name));
        EXPECT_EQ(button(name)->text->gameObject()->activeInHierarchy(), name == present);
        EXPECT_EQ(button(name)->sampleImage->gameObject()->activeInHierarchy(), name != present);
    }
    EXPECT_GT(uitest::drawnTextPixels(*app.engine, *ui, *button(present)->text), 40);

    // Downloaded, the font's name is drawn in the font itself and the picture goes.
    tap(*button(missing[0])->gameObject());
    ASSERT_TRUE(app.runUntil([&] { return lyricFonts()[0] == key(missing[0]); }));
    app.engine->run(2);
    FontButton* b = button(missing[0]);
    EXPECT_EQ(b->text->font, key(missing[0]));
    EXPECT_TRUE(b->text->gameObject()->activeInHierarchy());
    EXPECT_FALSE(b->sampleImage->gameObject()->activeInHierarchy());
    EXPECT_GT(uitest::drawnTextPixels(*app.engine, *ui, *b->text), 40);
    EXPECT_TRUE(fs::exists(app.dataRoot / "fonts" / (missing[0] + ".png")));
}

TEST_F(FontPickerTest, ACatalogWithoutSamplePicturesShowsEachNameAsText) {
    startWithFonts({}, true, false);
    app.engine->run(2);
    for (const std::string& name : fontNames) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(button(name)->sampleImage->gameObject()->activeInHierarchy());
        EXPECT_GT(uitest::drawnTextPixels(*app.engine, *ui, *button(name)->text), 40);
        EXPECT_FALSE(fs::exists(app.dataRoot / "fonts" / (name + ".png")));
    }
}

TEST_F(FontPickerTest, ALyricLineDrawsOtherGlyphsInTheNewFont) {
    const std::string font = tools::SampleFontPacker::sampleFonts()[1].name;  // a monospaced face
    startWithFonts({font}, true);
    // The first line shows 1 s after playback starts; the same moment drawn before and after.
    auto lineAfterStart = [&] {
        tap(kEditor + "/PlayButton");
        play(1);
        const uitest::Frame f = frame();
        const auto corners =
            eng::RectTransform::of(controller->currentAssetBundleObject->find("Lyrics/Line0"))->worldCorners();
        std::vector<uitest::Rgba> crop;
        for (int y = static_cast<int>(corners[0].y); y < static_cast<int>(corners[2].y); ++y)
            for (int x = static_cast<int>(corners[0].x); x < static_cast<int>(corners[2].x); ++x)
                crop.push_back(f.at(x, y));
        return crop;
    };
    tap(kStage);  // a tap on the video stops it: both pictures start playback the same way
    ASSERT_TRUE(shown(kEditor + "/PlayButton"));
    const auto before = lineAfterStart();
    ASSERT_TRUE(app.runUntil([&] { return !button(font)->newFont.empty(); }));
    tap(*button(font)->gameObject());
    ASSERT_TRUE(app.runUntil([&] { return lyricFonts()[0] == key(font); }));
    const auto after = lineAfterStart();
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    // The line is drawn at all (its pixels are not all the background's) and differs in the new font.
    auto inked = [](const std::vector<uitest::Rgba>& crop) {
        return std::count_if(crop.begin(), crop.end(), [&](const uitest::Rgba& p) { return p != crop.front(); });
    };
    EXPECT_GT(inked(before), 100);
    EXPECT_GT(inked(after), 100);
    long differing = 0;
    for (std::size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    EXPECT_GT(differing, 100);
}

TEST_F(FontPickerTest, ABrokenFontPackageLeavesNothingAndSaysSo) {
    startWithFonts({});
    const std::string name = fontNames[2];
    // The server sends bytes that are no package, and then a package without the font.
    for (const bool zipWithoutFont : {false, true}) {
        SCOPED_TRACE(zipWithoutFont ? "a package without its font" : "not a package");
        const fs::path served = site.path() / "uploads/android/font_contents" / name;
        if (zipWithoutFont) {
            json manifest{{"format", 1}, {"name", name}, {"objects", json::object()}};
            packagetest::writeZip(served, {{"manifest.json", manifest.dump()}});
        } else {
            tooltest::writeFile(served, contenttest::bytesOf(4000));
        }
        const auto toasts = platform::Toast::history().size();
        FontButton* b = button(name);
        tap(*b->gameObject());
        ASSERT_TRUE(app.runUntil([&] { return !b->isDownloading(); }));
        EXPECT_FALSE(fs::exists(app.dataRoot / "fonts" / name));
        EXPECT_TRUE(contenttest::leftovers(app.dataRoot).empty());
        EXPECT_TRUE(badgeShown(b));
        EXPECT_FALSE(popupShown(b));
        EXPECT_FALSE(shown(kFonts + "/Loading"));
        EXPECT_EQ(lyricFonts(), (std::vector<std::string>{"", ""}));
        ASSERT_EQ(platform::Toast::history().size(), toasts + 1);
        EXPECT_EQ(platform::Toast::history().back().text, FontManager::kDownloadFailed);
    }
}

}  // namespace
