// The app's real scene with the UI in its frames, driven by taps and typing as a person would,
// and golden screenshots of its screens (tests/fixtures/golden; GLIMMORA_UPDATE_GOLDENS=1
// writes them anew).

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/HomeVideo_Data.h"
#include "content/CryptoHelper.h"
#include "creations/VideoPreviewScreen.h"
#include "platform/VideoTestSupport.h"
#include "platform/ImageCodec.h"
#include "engine/render/PngFile.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/Text.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"

using namespace apptest;

namespace {

// Fixture that runs the app with a UI system on its engine. Tests call start first, then queue
// input and run frames by hand; nothing advances between those calls. The UI system refers to the
// app's engine, so TearDown releases it while the engine still exists.
struct MainScene : ::testing::Test {
    AppHarness app;
    std::unique_ptr<eng::UiSystem> ui;

    // The category is seeded before the app starts, and any further cached content must be written
    // before this call too. Pass true for `render` when the test reads pixels back; tests of state
    // alone do without it.
    void start(bool render) {
        app.seedHomeCategory();
        app.start(closedPortUrl());
        eng::UiSystemOptions o;
        o.render = render;
        ui = std::make_unique<eng::UiSystem>(*app.engine, o);
        // Past the splash screen, as a person would be after its seconds.
        app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
        frames(2);
    }
    void TearDown() override { ui.reset(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) app.engine->runFrame();
    }
    // Input is queued and delivered over later frames, so a check made straight after a tap would
    // see the old state. The extra frame lets the scene react to the last event. The queue count
    // is static, so it does not matter which driver queued the input.
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->runFrame();
    }
    // Throws instead of returning null, so a path that no longer exists in the scene fails the
    // test with its name rather than crashing it.
    eng::GameObject& at(const std::string& path) {
        eng::GameObject* o = app.engine->scene().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    eng::InputDriver input() { return eng::InputDriver(app.engine->scene()); }
    // Thumbnails are decoded on workers: runs frames until every template item on screen shows one.
    bool thumbnailsShown() {
        // An item with an empty thumbnail path counts as done, and a screen without items passes
        // at once. A caller that expects items must therefore first wait until they have been
        // created.
        return app.runUntil([&] {
            for (auto* item : at("Canvas/MainScreen").getComponentsInChildren<HomeVideo_Data>())
                if (!item->thumbnail_path.empty() && !item->thumbnai_img->texture) return false;
            return true;
        });
    }
};

TEST_F(MainScene, TapsOpenAndCloseTheDrawerPopupsAndEditorTabs) {
    start(false);
    auto in = input();
    struct Step {
        const char* tap;
        const char* shown;   // expected shown afterwards ("" none)
        const char* hidden;  // expected hidden afterwards ("" none)
    };
    // The steps share one scene and depend on their order: the song request entry can be tapped
    // because the step before it opened the drawer, and each close button belongs to a screen that
    // an earlier step opened.
    const std::vector<Step> steps{
        {"Canvas/MainScreen/TopBar/DrawerButton", "Canvas/NavDrawer/Panel/PanelLayer", ""},
        {"Canvas/NavDrawer/Panel/PanelLayer/SongRequestEntry", "Canvas/SongRequestPopup",
         "Canvas/NavDrawer/Panel/PanelLayer"},
        {"Canvas/SongRequestPopup/Form/CloseButton", "", "Canvas/SongRequestPopup"},
        {"Canvas/MainScreen/TopBar/CreationsButton", "Canvas/CreatedVideoPreviewScreen", ""},
        {"Canvas/CreatedVideoPreviewScreen/TopBar/BackButton", "", "Canvas/CreatedVideoPreviewScreen"},
    };
    for (const auto& s : steps) {
        in.tap(s.tap);
        settle();
        frames(20);  // the drawer slides for half a second
        // A shown object must have its parents active as well, while a hidden one must have its
        // own flag off, so a panel that is out of sight merely because its parent is off does not
        // pass.
        if (*s.shown) EXPECT_TRUE(at(s.shown).activeInHierarchy()) << "after " << s.tap;
        if (*s.hidden) EXPECT_FALSE(at(s.hidden).activeSelf()) << "after " << s.tap;
    }

    // The editor's tabs switch its panels, one at a time.
    at("Canvas/VideoEditingScreen").setActive(true);
    frames(2);
    const std::string ve = "Canvas/VideoEditingScreen/VideoEditing/";
    in.tap(ve + "BottomBtn/MagicTab");
    settle();
    EXPECT_TRUE(at(ve + "MagicSelection").activeSelf());
    EXPECT_FALSE(at(ve + "PhotoSelection").activeSelf());
    // The second tap proves the switch in both directions: the magic panel, which the first tap
    // turned on, must go off again when the lyrics panel comes on.
    in.tap(ve + "BottomBtn/LyricsTab");
    settle();
    EXPECT_TRUE(at(ve + "LyricsSelection").activeSelf());
    EXPECT_FALSE(at(ve + "MagicSelection").activeSelf());
}

TEST_F(MainScene, ExitPopupNoHidesItAndTheSearchFieldTakesTypedText) {
    start(false);
    // The popup is opened directly, so the test covers its No button and not the way a person
    // reaches it.
    at("Canvas/ExitPopup").setActive(true);
    frames(1);
    auto in = input();
    in.tap("Canvas/ExitPopup/NoButton");
    settle();
    frames(8);  // the popup fades out over 0.2 seconds
    EXPECT_FALSE(at("Canvas/ExitPopup").activeSelf());
    EXPECT_FALSE(app.engine->quitRequested());

    // The tap comes before the typing because it gives the field the focus that the typed text
    // needs.
    in.tap("Canvas/MainScreen/SearchBar/SearchInput");
    in.type("cake");
    settle();
    auto* field = at("Canvas/MainScreen/SearchBar/SearchInput").getComponent<eng::InputField>();
    EXPECT_EQ(field->text, "cake");
    EXPECT_TRUE(field->isFocused());
    EXPECT_FALSE(at("Canvas/MainScreen/SearchBar/SearchInput/Placeholder").activeSelf());
}

// ----------------------------------------------------------------------------- goldens

std::shared_ptr<eng::Texture2D> gradient(int seed) {
    const int w = 128, h = 128;
    std::vector<std::uint8_t> px(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
            // The remainder keeps red within 80 to 249, so it cannot overflow a byte, and the seed
            // shifts the ramp sideways. At x = 64, seed 0 gives 80 + 85 = 165 and seed 1 gives 80
            // + 125 = 205.
            p[0] = static_cast<std::uint8_t>(80 + (x * 170 / w + seed * 40) % 170);
            p[1] = static_cast<std::uint8_t>(60 + (y * 120 / h) % 120);
            // Blue is the same over the whole picture and tells the samples apart: seed 5 gives
            // 125 % 110 = 15, so 155. Seeds 0 to 9 all get different values.
            p[2] = static_cast<std::uint8_t>(140 + seed * 25 % 110);
            p[3] = 255;
        }
    return std::make_shared<eng::Texture2D>(w, h, std::move(px), "sample " + std::to_string(seed));
}

// Compares with the golden, or writes it when asked to. A pixel matches within 12 per channel;
// 99.5 % of pixels must match (font rasterising and filtering may differ a little).
void compareWithGolden(eng::UiSystem& ui, const std::string& name) {
    const fs::path golden = fs::path(GLIMMORA_TEST_FIXTURES) / "golden" / (name + ".png");
    std::vector<std::uint8_t> px;
    // Reads what the renderer last drew, so callers change the scene, run at least one frame and
    // then compare.
    ui.renderer()->readPixels(px);
    const int w = ui.renderer()->width(), h = ui.renderer()->height();
    // The variable's presence is what counts, not its value: setting it to 0 also writes the
    // goldens.
    if (std::getenv("GLIMMORA_UPDATE_GOLDENS")) {
        fs::create_directories(golden.parent_path());
        eng::PngFile::write(golden, w, h, px);
        // The skip returns from this helper and not from the test that called it, so one run goes
        // on to write the goldens of the later screens too.
        GTEST_SKIP() << "wrote " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with GLIMMORA_UPDATE_GOLDENS=1";
    const eng::RgbaPicture want = eng::PngFile::read(golden);
    // The sizes must agree before the loop, which uses offsets into this frame to index the
    // golden's pixels and would read past the end of a smaller picture.
    ASSERT_EQ(want.width, w);
    ASSERT_EQ(want.height, h);
    std::size_t off = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        bool same = true;
        // One channel out of range is enough to make the pixel differ: 200 against 212 still
        // matches, 200 against 213 does not. Alpha is compared like the colours.
        for (int c = 0; c < 4; ++c) same = same && std::abs(int(px[i + c]) - int(want.pixels[i + c])) <= 12;
        off += same ? 0 : 1;
    }
    const double share = static_cast<double>(off) / (static_cast<double>(w) * h);
    // A frame of 1000 by 1000 pixels may have 5000 that differ; one more fails. The failure is not
    // fatal, so the screens after this one are still compared.
    if (share > 0.005) {
        const fs::path actual = fs::temp_directory_path() / (name + ".actual.png");
        eng::PngFile::write(actual, w, h, px);
        ADD_FAILURE() << name << ": " << share * 100 << " % of pixels differ; this frame is in " << actual;
    }
}

// A cached home content catalog of `count` Birthday templates with cached thumbnails, as an
// earlier online run leaves them.
void seedHomeContent(AppHarness& app, int count) {
    const ConstSettings keys;
    // Values are enciphered one by one with this password, and the finished document is enciphered
    // again as a whole with another. Both layers have to match what the app expects when it reads
    // the catalog.
    const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        // Names count from 1 while the gradient seeds count from 0, so "Birthday 1" shows the
        // picture of seed 0.
        const std::string n = std::to_string(i + 1);
        const auto thumb = gradient(i);
        platform::Image img{thumb->width(), thumb->height(), thumb->pixels()};
        const auto png = platform::encodePng(img);
        // The file name is the same text that goes into the record's "image" field, which ties the
        // picture to its template.
        tooltest::writeFile(app.dataRoot / "00TestData" / ("thumb_" + n + ".png"), std::string(png.begin(), png.end()));
        records.push_back({{"category", enc("Birthday")},
                           {"image", enc("thumb_" + n + ".png")},
                           {"name", enc("Birthday " + n)},
                           {"audio", enc("template_" + n + ".zip")},
                           {"android_asset", enc("template_" + n)},
                           {"android_crc", enc(n)}});
    }
    tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json",
                        CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                           keys.homeContent_json_DecriptPass));
}

TEST_F(MainScene, GoldenScreens) {
    // Home: the app's category and ten templates from the cached catalogs.
    seedHomeContent(app, 10);
    start(true);
    // Waits for the category buttons first, because the thumbnail check would pass at once on a
    // screen that has no items yet.
    ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
    ASSERT_TRUE(thumbnailsShown());
    frames(3);
    compareWithGolden(*ui, "home");

    // The search results for "Birthday 1": the first and the tenth template.
    auto* home = HomeContent_Cat_Button_Handler::_instance.get();
    home->searchExistingVideoNameInput->setText("Birthday 1");
    frames(1);
    ASSERT_TRUE(thumbnailsShown());
    frames(2);
    compareWithGolden(*ui, "search_results");
    // Clearing the search brings the full list back, so the home screen behind the popup in the
    // next picture is not the filtered one.
    home->searchExistingVideoNameInput->setText("");
    frames(1);
    ASSERT_TRUE(thumbnailsShown());

    // The download popup at 42 %.
    at("Canvas/DownloadPopup").setActive(true);
    // No download runs here; the bar and its text are set by hand so that the picture is the same
    // on each run.
    at("Canvas/DownloadPopup/Card/Bar/Filler").getComponent<eng::Image>()->fillAmount = 0.42f;
    at("Canvas/DownloadPopup/Card/ProgressText").getComponent<eng::Text>()->text = "42.0 %";
    frames(1);
    compareWithGolden(*ui, "download_popup");
    // Closed again so that the popup does not cover the editor in the last picture.
    at("Canvas/DownloadPopup").setActive(false);

    // The editor with its photo tab.
    at("Canvas/VideoEditingScreen").setActive(true);
    frames(1);
    compareWithGolden(*ui, "editor");
}

}  // namespace

namespace {

TEST_F(MainScene, TheDownloadPopupShowsProgressAndItsCancelResetsIt) {
    start(false);
    auto* controller = FetchServerData::_instance.get();
    ASSERT_NE(controller, nullptr);
    // Checks that the scene has filled the controller's references before the lines below use
    // them.
    ASSERT_TRUE(controller->downloadPercentageText && controller->downloadFiller && controller->downLoadVideoDataPopup);
    at("Canvas/DownloadPopup").setActive(true);
    // Values other than the reset ones are put in first; otherwise the checks after the cancel
    // would pass even if it reset nothing.
    controller->downloadPercentageText->text = "42.0 %";
    controller->downloadFiller->fillAmount = 0.42f;
    frames(2);
    auto in = input();
    in.tap("Canvas/DownloadPopup/Card/CancelButton");
    settle();
    EXPECT_FALSE(at("Canvas/DownloadPopup").activeSelf());
    EXPECT_EQ(controller->downloadPercentageText->text, "0 %");
    EXPECT_EQ(controller->downloadFiller->fillAmount, 0);
}

TEST_F(MainScene, DraggingThePreviewSeekBarPausesWhileHeldAndResumesWhereItWasLetGo) {
    start(false);
    at("Canvas/VideoPreviewBG").setActive(true);
    auto* screen = VideoPreviewScreen::instance();
    ASSERT_NE(screen, nullptr);
    eng::MediaPlayer& player = *screen->mediaPlayer;
    player.mediaPath = videotest::videoWithSound().string();
    screen->setupVideoPlayer();
    // Waits until the video has really advanced and the control panel has almost faded in, so the
    // drag meets a running player and a visible seek bar.
    ASSERT_TRUE(app.runUntil([&] { return player.currentTimeMs() > 300 && screen->panelGroup->alpha > 0.9f; }));

    const auto corners = at("Canvas/VideoPreviewBG/PreviewCard/VideoFrame/ControlPanel/SeekBar")
                             .getComponent<eng::RectTransform>()
                             ->worldCorners();
    // Takes the extremes of the corners, so their order does not matter; y adds a quarter of each
    // corner's height and ends up at the bar's vertical middle.
    float left = corners[0].x, right = corners[0].x, y = 0;
    for (auto c : corners) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        y += c.y / 4;
    }
    auto in = input();
    // The drag is still under way after three frames, which is what the "held" check relies on;
    // settle then delivers the rest, including the release.
    in.drag({left + 0.2f * (right - left), y}, {left + 0.75f * (right - left), y}, 6);
    frames(3);
    EXPECT_FALSE(player.isPlaying()) << "held";
    settle();
    EXPECT_TRUE(player.isPlaying()) << "let go";
    // The tolerance accepts 0.67 to 0.83 of the duration, as the video plays on for a moment after
    // the release.
    EXPECT_NEAR(player.currentTimeMs() / player.durationMs(), 0.75, 0.08);
}

}  // namespace
