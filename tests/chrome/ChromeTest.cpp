// The app's chrome through the real scene: the splash screen's time, the drawer slid by its
// button and dragged from its edge, its menu entries, the information panels over a blurred
// backdrop, the loading panel's bar, and dialogs drawn in the scene.

#include <gtest/gtest.h>

#include <cmath>

#include "app/AppHarness.h"
#include "chrome/LoadingPanel.h"
#include "chrome/NavDrawerPanel.h"
#include "engine/packages/PackageCache.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/SystemLinks.h"
#include "ui/UiTestSupport.h"

using namespace apptest;

namespace {

constexpr const char* PanelPath = "Canvas/NavDrawer/Panel";
constexpr const char* LayerPath = "Canvas/NavDrawer/Panel/PanelLayer";

struct Chrome : ::testing::Test {
    AppHarness app;
    std::unique_ptr<eng::UiSystem> ui;

    bool render_ = false;
    void start(bool render = false, bool cached = true) {
        if (cached) app.seedHomeCategory();
        app.start(closedPortUrl());
        render_ = render;
        makeUi(false);
    }
    // Drawing starts once the splash screen has gone (its seconds need no pictures).
    void makeUi(bool render) {
        ui.reset();
        eng::UiSystemOptions o;
        o.render = render;
        ui = std::make_unique<eng::UiSystem>(*app.engine, o);
    }
    void pastSplash() {
        for (int i = 0; i < 1000 && app.engine->scene().find("Canvas/SplashScreen"); ++i) app.engine->runFrame();
        ASSERT_EQ(app.engine->scene().find("Canvas/SplashScreen"), nullptr);
        if (render_) makeUi(true);
        frames(2);
    }
    void TearDown() override { ui.reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app.engine->runFrame();
    }
    void settle(int extra = 20) {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        frames(extra);
    }
    eng::GameObject& at(const std::string& path) {
        eng::GameObject* o = app.engine->scene().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    eng::InputDriver input() { return eng::InputDriver(app.engine->scene()); }
    NavDrawerPanel& drawer() { return *at(PanelPath).getComponent<NavDrawerPanel>(); }
    float drawerX() { return at(PanelPath).getComponent<eng::RectTransform>()->anchoredPosition.x; }
    float backdropAlpha() { return at("Canvas/NavDrawer/Backdrop").getComponent<eng::CanvasGroup>()->alpha; }
    bool drawerShown() { return at(LayerPath).activeInHierarchy(); }
    uitest::Frame frame() {
        app.engine->runFrame();
        uitest::Frame f{ui->renderer()->width(), ui->renderer()->height(), {}};
        ui->renderer()->readPixels(f.px);
        return f;
    }
};

TEST_F(Chrome, SplashShowsForEightSecondsThenTheHomeScreen) {
    start();
    const double start = eng::Time::realtimeSinceStartup();
    while (eng::Time::realtimeSinceStartup() - start < 7.9) app.engine->runFrame();
    ASSERT_NE(app.engine->scene().find("Canvas/SplashScreen"), nullptr);
    EXPECT_FALSE(FetchServerData::_instance->splashScreen.get() == nullptr);
    while (eng::Time::realtimeSinceStartup() - start < 8.2) app.engine->runFrame();
    frames(1);
    EXPECT_EQ(app.engine->scene().find("Canvas/SplashScreen"), nullptr);
    EXPECT_FALSE(FetchServerData::_instance->splashScreen);
    EXPECT_TRUE(at("Canvas/MainScreen").activeInHierarchy());
}

TEST_F(Chrome, DrawerSlidesOpenByItsButtonAndClosesByTheBackdrop) {
    start();
    pastSplash();
    const NavDrawerPanel& d = drawer();
    EXPECT_FLOAT_EQ(d._maxPosition, 270);
    EXPECT_FLOAT_EQ(d._minPosition, -270);
    EXPECT_FLOAT_EQ(drawerX(), -270);
    EXPECT_FALSE(drawerShown());
    EXPECT_EQ(at("Canvas/NavDrawer/Panel/PanelLayer/Header/VersionText").getComponent<eng::Text>()->text, "V: 1.0");
    EXPECT_EQ(NavDrawerPanel::versionLabel("1.4"), "V: 1.4");

    input().tap("Canvas/MainScreen/TopBar/DrawerButton");
    settle(0);
    // The quintic ease-out: most of the way in the first fifth of the half second.
    const double opened = d._animStartTime;
    while (eng::Time::realtimeSinceStartup() - opened < 0.1) app.engine->runFrame();
    EXPECT_TRUE(drawerShown());
    EXPECT_GT(drawerX(), 0.5f * 270);
    EXPECT_GT(backdropAlpha(), 0.6f);
    EXPECT_LT(drawerX(), 270);
    frames(15);
    EXPECT_FLOAT_EQ(drawerX(), 270);
    EXPECT_FLOAT_EQ(backdropAlpha(), 1);
    EXPECT_EQ(d._animState, 0);

    // A tap on the backdrop, right of the drawer, closes it; the layer hides at the end.
    input().tap(eng::Vec2{650, 640});
    settle(3);
    EXPECT_TRUE(drawerShown());
    EXPECT_LT(drawerX(), 270);
    frames(15);
    EXPECT_FLOAT_EQ(drawerX(), -270);
    EXPECT_FLOAT_EQ(backdropAlpha(), 0);
    EXPECT_FALSE(drawerShown());
}

TEST_F(Chrome, DrawerOpeningDuringAClosingStartsFromWhereItIs) {
    start();
    pastSplash();
    drawer().Open();
    frames(20);
    drawer().Close();
    frames(3);
    const float x = drawerX(), alpha = backdropAlpha();
    ASSERT_LT(x, 270);
    ASSERT_GT(x, -270);
    // The menu button lies under the sliding drawer now: the opening comes from code. It starts
    // from the drawer's place and alpha, not from the closed end.
    drawer().Open();
    EXPECT_FLOAT_EQ(drawer()._currentPos.x, x);
    EXPECT_FLOAT_EQ(drawer()._currentBackgroundAlpha, alpha);
    app.engine->runFrame();
    EXPECT_GT(drawerX(), x);
    EXPECT_GT(backdropAlpha(), alpha);
    frames(20);
    EXPECT_FLOAT_EQ(drawerX(), 270);
}

// Drags from the closed drawer's edge: a flick opens it; a slow release goes to the nearer end.
// With darkening off the backdrop keeps its alpha. A drag past the open end is clamped.
TEST_F(Chrome, DrawerDraggedFromTheEdge) {
    struct Case {
        const char* name;
        float share;  // of the way open when the finger stops
        bool flick;   // released while moving
        bool darken;
        bool opens;
    } cases[] = {
        {"flick from a fifth", 0.2f, true, true, true},
        {"slow release at 40 %", 0.4f, false, true, false},
        {"slow release at 60 %", 0.6f, false, true, true},
        {"slow release at 60 %, no darkening", 0.6f, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        pastSplash();
        drawer()._darkenBackground = c.darken;
        const float alphaBefore = backdropAlpha();
        auto in = input();
        const eng::Vec2 from = in.centerOf("Canvas/NavDrawer/Panel/EdgeZone");
        const float scale = at("Canvas").getComponent<eng::Canvas>()->scaleFactor();
        const float by = c.share * 540 * scale;
        const int steps = 10;
        using T = eng::InputEvent::Type;
        in.touch(T::PointerDown, 0, from, 0);
        for (int i = 1; i <= steps; ++i) in.touch(T::PointerMove, 0, from + eng::Vec2{by * i / steps, 0}, i);
        if (!c.flick)  // the finger rests before it lifts
            for (int i = 1; i <= 3; ++i) in.touch(T::PointerMove, 0, from + eng::Vec2{by, 0}, steps + i);
        in.touch(T::PointerUp, 0, from + eng::Vec2{by, 0}, steps + 4);
        while (eng::InputDriver::framesQueued() > 1) app.engine->runFrame();
        EXPECT_TRUE(drawerShown());
        if (!c.flick) EXPECT_NEAR(drawerX(), -270 + c.share * 540, 30);
        if (c.darken) EXPECT_NEAR(backdropAlpha(), c.share, 0.1f);
        if (!c.darken) EXPECT_FLOAT_EQ(backdropAlpha(), alphaBefore);
        settle(25);
        EXPECT_FLOAT_EQ(drawerX(), c.opens ? 270 : -270);
        EXPECT_EQ(drawerShown(), c.opens);
        if (!c.darken) EXPECT_FLOAT_EQ(backdropAlpha(), alphaBefore);
        if (c.opens) {
            // Dragged further right than open: back at the open end in the next frame.
            in.drag(in.centerOf("Canvas/NavDrawer/Panel/PanelLayer/Header"),
                    in.centerOf("Canvas/NavDrawer/Panel/PanelLayer/Header") + eng::Vec2{200, 0}, 4);
            for (int i = 0; i < 4; ++i) {
                app.engine->runFrame();
                EXPECT_LE(drawerX(), 270);
            }
        }
        ui.reset();
        app.stop();
        fs::remove_all(app.dataRoot);
    }
}

TEST_F(Chrome, DrawerMenuEntries) {
    start();
    pastSplash();
    const std::string entries = "Canvas/NavDrawer/Panel/PanelLayer/";
    const auto tapEntry = [&](const std::string& name) {
        input().tap("Canvas/MainScreen/TopBar/DrawerButton");
        settle();
        input().tap(entries + name);
        settle();
        EXPECT_FALSE(drawerShown()) << name;
    };
    tapEntry("PrivacyEntry");
    tapEntry("MailEntry");
    tapEntry("RateEntry");
    // Headless each request is only recorded, in order; rating has no review prompt on a desktop,
    // so it opens the store link.
    const auto requests = [] {
        std::vector<std::string> out;
        for (const auto& r : platform::SystemLinks::history()) out.push_back(r.kind + ": " + r.detail);
        return out;
    };
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "open url: https://glimmora.example/privacy.html",
                              "open url: mailto:songs@glimmora.example?subject=Tunewisp%20Video%3A%20Song%20Request"
                              "&body=Song%20Name%3A%20%2Fr%2Fn%20Movie%20Name%3A%20%2Fr%2Fn%20Song%20Link%"
                              "28if%20you%20have%29%3A%20",
                              "open url: market://details?id=com.glimmora.videomaker"}));
    tapEntry("ShareEntry");
    ASSERT_EQ(requests().size(), 4u);
    EXPECT_EQ(requests().back(),
              "share: subject: Share\ntext: Get free Glimmora Video Maker on "
              "https://play.google.com/store/apps/details?id=com.glimmora.videomaker\nfile: ");
    eng::PackageCache::setCompressed(false);
    tapEntry("ClearCacheEntry");
    EXPECT_TRUE(eng::PackageCache::compressed());
    EXPECT_EQ(eng::PackageCache::entryCount(), 0u);
    ASSERT_FALSE(platform::Toast::history().empty());
    EXPECT_EQ(platform::Toast::history().back().text, "Cache cleared");
}

// An information panel opens a quarter second after its entry, over a darkened, blurred picture
// of the screen, and closes with a fade.
TEST_F(Chrome, InformationPanelOverABlurredBackdrop) {
    start(true);
    pastSplash();
    const uitest::Frame before = frame();
    input().tap("Canvas/MainScreen/TopBar/DrawerButton");
    settle();
    input().tap("Canvas/NavDrawer/Panel/PanelLayer/AboutEntry");
    settle(30);
    ASSERT_TRUE(at("Canvas/AboutPanel").activeInHierarchy());
    eng::GameObject* backdrop = at("Canvas").find("PopupBackground");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->siblingIndex() + 1, at("Canvas/AboutPanel").siblingIndex());
    auto* picture = backdrop->getComponent<eng::RawImage>();
    ASSERT_TRUE(picture->texture);
    EXPECT_EQ(picture->texture->width(), before.width);
    const uitest::Frame after = frame();
    // Outside the card (the top bar's row): darker than before, and smoother (a blur spreads
    // the title's strokes).
    double sumBefore = 0, sumAfter = 0, edgesBefore = 0, edgesAfter = 0;
    const int y = before.height - 56;
    for (int x = 1; x < before.width; ++x) {
        sumBefore += before.at(x, y)[0] + before.at(x, y)[1] + before.at(x, y)[2];
        sumAfter += after.at(x, y)[0] + after.at(x, y)[1] + after.at(x, y)[2];
        edgesBefore += std::abs(before.at(x, y)[0] - before.at(x - 1, y)[0]);
        edgesAfter += std::abs(after.at(x, y)[0] - after.at(x - 1, y)[0]);
    }
    EXPECT_LT(sumAfter, sumBefore * 0.8);
    EXPECT_LT(edgesAfter, edgesBefore * 0.5);

    input().tap("Canvas/AboutPanel/Card/CloseButton");
    settle(2);
    EXPECT_TRUE(at("Canvas/AboutPanel").activeSelf());  // fading
    settle(8);
    EXPECT_FALSE(at("Canvas/AboutPanel").activeSelf());
    EXPECT_EQ(at("Canvas").find("PopupBackground"), nullptr);
}

// A panel opened from the drawer appears only once the drawer has slid out of sight, so the
// popup's picture of the screen holds no strip of it; and it does not wait longer than that.
TEST_F(Chrome, PanelFromTheDrawerOpensOnceTheDrawerIsShut) {
    start(true);
    pastSplash();
    input().tap("Canvas/MainScreen/TopBar/DrawerButton");
    settle();
    input().tap("Canvas/NavDrawer/Panel/PanelLayer/HelpEntry");
    while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
    int framesToPanel = 0;
    for (; framesToPanel < 200 && !at("Canvas/HelpPanel").activeSelf(); ++framesToPanel) {
        // While the panel waits, the drawer is the thing moving.
        EXPECT_TRUE(drawerShown());
        app.engine->runFrame();
    }
    ASSERT_TRUE(at("Canvas/HelpPanel").activeSelf());
    EXPECT_FALSE(drawerShown());
    EXPECT_FLOAT_EQ(drawerX(), -270);
    EXPECT_FALSE(drawer().isClosing());
    settle(30);
    EXPECT_TRUE(at("Canvas/HelpPanel").activeInHierarchy());
}

TEST_F(Chrome, LoadingPanelCyclesItsBarWhileShown) {
    start();
    pastSplash();
    LoadingPanel* panel = LoadingPanel::Instance();
    ASSERT_NE(panel, nullptr);
    auto& bar = *at("Canvas/LoadingScreen/Card/Slider").getComponent<eng::Slider>();
    auto& text = *at("Canvas/LoadingScreen/Card/Text").getComponent<eng::Text>();
    struct Step {
        double seconds;  // since the start
        float value;
    };
    for (ELoading mode : {ELoading::LoadData, ELoading::UnloadData}) {
        panel->LoadingStart(mode);
        EXPECT_TRUE(at("Canvas/LoadingScreen").activeInHierarchy());
        EXPECT_EQ(text.text, mode == ELoading::LoadData ? "LOADING DATA ..." : "UNLOADING DATA ...");
        const double t0 = eng::Time::unscaledTime();
        for (const Step s : {Step{1, 0.1f}, Step{5, 0.5f}, Step{9.5, 0.95f}, Step{10.6, 0.05f}}) {
            while (eng::Time::unscaledTime() - t0 < s.seconds) app.engine->runFrame();
            EXPECT_NEAR(bar.value, s.value, 0.02f) << s.seconds;
        }
        panel->LoadingStop();
        EXPECT_FALSE(at("Canvas/LoadingScreen").activeSelf());
        EXPECT_FLOAT_EQ(bar.value, 0);
        EXPECT_FALSE(panel->Load);
    }
}

TEST_F(Chrome, LoadingPanelMissingFromTheSceneIsLogged) {
    uitest::UiScene scene;
    LogCapture log;
    EXPECT_EQ(LoadingPanel::Instance(), nullptr);
    EXPECT_EQ(log.lines("An instance of LoadingPanel is needed in the scene, but there is none.").size(), 1u);
}

// An offline first run asks for a connection in the scene: the dialog stays open with no
// scripted answer, and a tap on its button answers it (the scene reloads).
TEST_F(Chrome, DialogStaysOpenUntilItsButtonIsTapped) {
    start(false, false);
    ASSERT_TRUE(app.runUntil([] { return platform::NativeDialog::openCount() == 1; }));
    pastSplash();
    frames(100);
    ASSERT_EQ(platform::NativeDialog::history().size(), 1u);
    EXPECT_EQ(platform::NativeDialog::history()[0].answer, -1);
    EXPECT_TRUE(at("Canvas/Dialog/Panel").activeInHierarchy());
    EXPECT_EQ(at("Canvas/Dialog/Panel/Card/Title").getComponent<eng::Text>()->text, "No Internet Connection");
    EXPECT_EQ(at("Canvas/Dialog/Panel/Card/Buttons/Button0/Label").getComponent<eng::Text>()->text, "Retry");
    EXPECT_FALSE(at("Canvas/Dialog/Panel/Card/Buttons/Button1").activeSelf());
    EXPECT_EQ(app.engine->sceneLoadCount(), 1u);
    input().tap("Canvas/Dialog/Panel/Card/Buttons/Button0");
    ASSERT_TRUE(app.runUntil([&] { return app.engine->sceneLoadCount() == 2u; }, 10));
    EXPECT_EQ(platform::NativeDialog::history()[0].answer, 0);
}

}  // namespace

namespace {

// A search that finds nothing says so; the clear control empties the field and the state goes.
TEST_F(Chrome, SearchWithoutResultsShowsItsStateAndTheClearControlEmptiesIt) {
    start();
    pastSplash();
    const std::string bar = "Canvas/MainScreen/SearchBar/";
    const std::string none = "Canvas/MainScreen/SearchCatScrollParent/NoResults";
    EXPECT_FALSE(at(bar + "ClearButton").activeSelf());
    input().tap(bar + "SearchInput");
    input().type("no such template");
    settle(2);
    EXPECT_TRUE(at(none).activeInHierarchy());
    EXPECT_EQ(at(none).getComponent<eng::Text>()->text, "No templates found");
    ASSERT_TRUE(at(bar + "ClearButton").activeInHierarchy());
    input().tap(bar + "ClearButton");
    settle(2);
    EXPECT_EQ(at(bar + "SearchInput").getComponent<eng::InputField>()->text, "");
    EXPECT_FALSE(at(none).activeInHierarchy());
    EXPECT_FALSE(at(bar + "ClearButton").activeSelf());
}

}  // namespace
