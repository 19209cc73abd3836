// The back key through the app's real scene: each rule is a row that reaches its screen (by taps
// where a person would, else by showing the screen as --show does), presses back as a person
// would, and checks what is shown afterwards. Rows are in the order of the rules.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "app/AppHarness.h"
#include "engine/ui/Text.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"

using namespace apptest;

namespace {

struct BackKey : ::testing::Test {
    AppHarness app;
    std::unique_ptr<eng::UiSystem> ui;

    // The app on a cached home catalog, offline, run past its splash screen unless told not to.
    void start(bool pastSplash = true) {
        app.seedHomeCategory();
        app.start(closedPortUrl());
        eng::UiSystemOptions o;
        o.render = false;
        ui = std::make_unique<eng::UiSystem>(*app.engine, o);
        for (int i = 0; pastSplash && i < 1000 && app.engine->scene().find("Canvas/SplashScreen"); ++i)
            app.engine->runFrame();
        ASSERT_TRUE(!pastSplash || !app.engine->scene().find("Canvas/SplashScreen"));
        frames(2);
    }
    void TearDown() override { ui.reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app.engine->runFrame();
    }
    // Runs the queued input, then long enough for slides and fades to end.
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        frames(20);
    }
    eng::GameObject& at(const std::string& path) {
        eng::GameObject* o = app.engine->scene().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool shown(const std::string& path) {
        eng::GameObject* o = app.engine->scene().find(path);
        return o && o->activeInHierarchy();
    }
    void show(const std::string& path) {
        for (eng::GameObject* o = &at(path); o; o = o->parent()) o->setActive(true);
    }
    void tap(const std::string& path) {
        eng::InputDriver(app.engine->scene()).tap(path);
        settle();
    }
    void back() {
        eng::InputDriver(app.engine->scene()).pressBack();
        settle();
    }
};

constexpr const char* Home = "Canvas/MainScreen";
constexpr const char* Creations = "Canvas/CreatedVideoPreviewScreen";
constexpr const char* CreationPlayer = "Canvas/CreatedVideoPreviewScreen/PreviewVideoPopup";
constexpr const char* MusicPanel = "Canvas/ChangeAudioObject";
constexpr const char* Exit = "Canvas/ExitPopup";
constexpr const char* Preview = "Canvas/VideoPreviewBG";
constexpr const char* SongRequest = "Canvas/SongRequestPopup";
constexpr const char* Loading = "Canvas/LoadingScreen";
constexpr const char* Download = "Canvas/DownloadPopup";
constexpr const char* Render = "Canvas/VideoRendering";
constexpr const char* Crop = "Canvas/CropScreen";
constexpr const char* Editor = "Canvas/VideoEditingScreen";
constexpr const char* EditorControls = "Canvas/VideoEditingScreen/VideoEditing";
constexpr const char* SavePopup = "Canvas/VideoEditingScreen/SaveVideoPopup";
constexpr const char* Drawer = "Canvas/NavDrawer/Panel/PanelLayer";
constexpr const char* HelpPanel = "Canvas/HelpPanel";

struct Rule {
    const char* name;
    bool pastSplash;
    void (*arrange)(BackKey&);
    int presses;
    std::vector<const char*> shownAfter, hiddenAfter;
    const char* dialog;  // the dialog the presses open ("" none)
};

void onHome(BackKey&) {}
void toCreations(BackKey& t) { t.tap("Canvas/MainScreen/TopBar/CreationsButton"); }
void toEditor(BackKey& t) {
    t.show(Editor);
    t.at(Home).setActive(false);
}

const Rule rules[] = {
    {"splash on screen: nothing", false, onHome, 1, {Home}, {Exit}, ""},
    {"loading overlay: nothing", true, [](BackKey& t) { t.show(Loading); }, 1, {Loading}, {Exit}, ""},
    {"download popup: nothing", true, [](BackKey& t) { t.show(Download); }, 1, {Download}, {Exit}, ""},
    {"render view: nothing", true, [](BackKey& t) { t.show(Render); }, 1, {Render}, {Exit}, ""},
    {"creations, player open: the player closes",
     true,
     [](BackKey& t) {
         toCreations(t);
         t.show(CreationPlayer);
     },
     1,
     {Creations},
     {CreationPlayer},
     ""},
    {"creations, music panel open: the panel closes",
     true,
     [](BackKey& t) {
         toCreations(t);
         t.show(MusicPanel);
     },
     1,
     {Creations},
     {MusicPanel},
     ""},
    {"creations: back to home",
     true,
     [](BackKey& t) {
         toCreations(t);
         t.show(Preview);
     },
     1,
     {Home, EditorControls},
     {Creations, Preview, Editor, Loading, Download},
     ""},
    {"home: the exit popup", true, onHome, 1, {Home, Exit}, {}, ""},
    {"home, exit popup open: it stays", true, onHome, 2, {Home, Exit}, {}, ""},
    {"home, template preview open: nothing", true, [](BackKey& t) { t.show(Preview); }, 1, {Preview}, {Exit}, ""},
    {"home, song request open: nothing", true, [](BackKey& t) { t.show(SongRequest); }, 1, {SongRequest}, {Exit}, ""},
    {"home, drawer open: the drawer closes",
     true,
     [](BackKey& t) { t.tap("Canvas/MainScreen/TopBar/DrawerButton"); },
     1,
     {Home},
     {Drawer, Exit},
     ""},
    {"home, information panel open: the panel closes",
     true,
     [](BackKey& t) {
         t.tap("Canvas/MainScreen/TopBar/DrawerButton");
         t.tap("Canvas/NavDrawer/Panel/PanelLayer/HelpEntry");
     },
     1,
     {Home},
     {HelpPanel, Exit},
     ""},
    // Over a placed template the crop screen returns to the editor (tests/editor/EditorRoadTest);
    // before one is placed there is no editor to return to.
    {"crop screen, no template placed: home again",
     true,
     [](BackKey& t) {
         toEditor(t);
         t.show(Crop);
     },
     1,
     {Home},
     {Crop, Editor},
     ""},
    {"exit popup over another screen: it closes",
     true,
     [](BackKey& t) {
         toEditor(t);
         t.show(Exit);
     },
     1,
     {Editor},
     {Exit},
     ""},
    {"editor, save popup open: it closes",
     true,
     [](BackKey& t) {
         toEditor(t);
         t.show(SavePopup);
     },
     1,
     {Editor},
     {SavePopup},
     ""},
    {"editor: asks to leave", true, toEditor, 1, {Editor}, {Home}, "Confirm Back?"},
    {"editor, question open: a second press asks nothing more", true, toEditor, 2, {Editor}, {Home}, "Confirm Back?"},
};

// One rule per test, so that each starts the app once and reports on its own.
struct BackKeyRule : BackKey, ::testing::WithParamInterface<Rule> {};

TEST_P(BackKeyRule, ThroughTheScene) {
    const Rule& r = GetParam();
    start(r.pastSplash);
    r.arrange(*this);
    for (int i = 0; i < r.presses; ++i) back();
    for (const char* p : r.shownAfter) EXPECT_TRUE(at(p).activeSelf()) << p;
    for (const char* p : r.hiddenAfter) EXPECT_FALSE(at(p).activeSelf()) << p;
    const auto& dialogs = platform::NativeDialog::history();
    if (*r.dialog) {
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, r.dialog);
        EXPECT_EQ(dialogs[0].message, "All your unsaved video progress will be lost.");
        EXPECT_EQ(dialogs[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    } else {
        EXPECT_TRUE(dialogs.empty());
    }
    EXPECT_FALSE(app.engine->quitRequested());
}

// "home, drawer open: the drawer closes" -> "home_drawer_open_the_drawer_closes"
std::string ruleName(const ::testing::TestParamInfo<Rule>& info) {
    std::string out;
    for (const char* c = info.param.name; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            out += *c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

INSTANTIATE_TEST_SUITE_P(EachRule, BackKeyRule, ::testing::ValuesIn(rules), ruleName);

// The leave-editor question in the scene: "No" keeps the editor as it was, with its playback
// going on behind the question; "Yes" returns to the home screen.
TEST_F(BackKey, LeaveEditorQuestionIsAnsweredByTapsOnItsButtons) {
    struct Case {
        const char* button;
        bool leaves;
    } cases[] = {{"No", false}, {"Yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        start();
        show(Editor);
        at(Home).setActive(false);
        back();
        ASSERT_TRUE(shown("Canvas/Dialog/Panel"));
        EXPECT_EQ(at("Canvas/Dialog/Panel/Card/Title").getComponent<eng::Text>()->text, "Confirm Back?");
        // Frames go on while the question is open.
        const auto before = eng::Time::frameCount();
        frames(5);
        EXPECT_EQ(eng::Time::frameCount(), before + 5);
        const std::string button =
            std::string("Canvas/Dialog/Panel/Card/Buttons/") + (c.leaves ? "Button0" : "Button1");
        EXPECT_EQ(at(button + "/Label").getComponent<eng::Text>()->text, c.button);
        tap(button);
        EXPECT_FALSE(shown("Canvas/Dialog/Panel"));
        EXPECT_EQ(shown(Editor), !c.leaves);
        EXPECT_EQ(shown(Home), c.leaves);
        EXPECT_EQ(eng::StoredSettings::getString("EnterName", ""), "Name");
        ui.reset();
        app.stop();
        fs::remove_all(app.dataRoot);
    }
}

// Home, back: the exit popup; its "Yes" quits.
TEST_F(BackKey, ExitPopupYesQuits) {
    start();
    back();
    ASSERT_TRUE(shown(Exit));
    tap("Canvas/ExitPopup/YesButton");
    EXPECT_TRUE(app.engine->quitRequested());
}

}  // namespace
