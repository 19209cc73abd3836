// The home catalog on the app's real scene, built from cached catalogs: rows of two with the
// spacer, the search rules, and the category toggle.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/HomeVideo_Data.h"
#include "catalog/Home_cat_button.h"
#include "content/CryptoHelper.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/UiSystem.h"
#include "engine/window/InputDriver.h"

using namespace apptest;

namespace {

struct Template {
    std::string name, category = "Birthday";
};

struct HomeCatalogTest : ::testing::Test {
    AppHarness app;
    HomeContent_Cat_Button_Handler* home = nullptr;

    void start(const std::vector<Template>& templates) {
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        nlohmann::json records = nlohmann::json::array();
        int i = 0;
        for (auto& t : templates) {
            const std::string n = std::to_string(++i);
            records.push_back({{"category", enc(t.category)},
                               {"image", enc("t" + n + ".png")},
                               {"name", enc(t.name)},
                               {"audio", enc("t" + n + ".zip")},
                               {"android_asset", enc("t" + n)},
                               {"android_crc", enc(n)}});
        }
        tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json",
                            CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                               keys.homeContent_json_DecriptPass));
        app.seedHomeCategory();
        app.start(closedPortUrl());
        home = HomeContent_Cat_Button_Handler::_instance.get();
        ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0; }));
        app.engine->run(2);
    }
    eng::GameObject* categoryList() {
        return app.engine->scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
    }
    std::vector<std::string> results() const {
        return home->searchResults ? home->searchResults->homeContent_videoName : std::vector<std::string>{};
    }
    void search(const std::string& text) {
        home->searchExistingVideoNameInput->setText(text);
        app.engine->run(2);
    }
};

TEST_F(HomeCatalogTest, FiveTemplatesGiveThreeRowsTheLastWithTheSpacer) {
    start({{"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"Other", "Wedding"}, {"Lower", "birthday"}});
    EXPECT_EQ(home->homeContent_videoName, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    ASSERT_NE(categoryList(), nullptr);
    auto* list = categoryList()->getComponent<eng::RecyclingListView>();
    ASSERT_EQ(list->rowCount(), 3);
    eng::GameObject* last = list->viewForRow(2);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->find("LeftItem")->activeSelf());
    EXPECT_EQ(last->find("LeftItem")->getComponent<HomeVideo_Data>()->video_name, "E");
    EXPECT_EQ(last->find("LeftItem/Name")->getComponent<eng::Text>()->text, "E");
    EXPECT_FALSE(last->find("RightItem")->activeSelf());
    EXPECT_TRUE(last->find("Spacer")->activeSelf());
    eng::GameObject* first = list->viewForRow(0);
    EXPECT_EQ(first->find("RightItem")->getComponent<HomeVideo_Data>()->video_name, "B");
    EXPECT_FALSE(first->find("Spacer")->activeSelf());
}

TEST_F(HomeCatalogTest, SearchRules) {
    start({{"Happy Birthday"}, {"[New] Party"}, {"Party Time"}, {"Golden"}, {"Golden"}, {"happy dance"}});
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"happy", {"Happy Birthday", "happy dance"}},  // all lower case: any casing matches
        {"HAPPY", {"Happy Birthday", "happy dance"}},  // all upper case likewise
        {"Happy", {"Happy Birthday"}},                 // mixed case: exactly that casing
        {"[", {"New Party"}},                          // brackets found, shown without them
        {"Golden", {"Golden"}},                        // two of one name: the first only
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        search(c.text);
        EXPECT_EQ(results(), c.expected);
        EXPECT_FALSE(home->catScrollParent->activeSelf());
        EXPECT_TRUE(home->GridWithNameElements2->activeSelf());
        EXPECT_EQ(home->GridWithNameElements2->getComponent<eng::RecyclingListView>()->rowCount(),
                  static_cast<int>((c.expected.size() + 1) / 2));
    }
    search("");
    EXPECT_TRUE(results().empty());
    EXPECT_TRUE(home->catScrollParent->activeSelf());
    EXPECT_TRUE(home->searchIcon->activeSelf());
    EXPECT_FALSE(home->GridWithNameElements2->activeSelf());
}

TEST_F(HomeCatalogTest, SwitchingTheCategoryOffHidesItsListAndClearsTheSearch) {
    start({{"A"}, {"B"}});
    auto* button = app.engine->scene().find("Canvas/MainScreen/CategoryBar/CategoryButtons/Birthday");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getComponent<Home_cat_button>()->catImg_path, Const::home_cat_icon_apiLink + "birthday.png");
    search("A");
    ASSERT_EQ(results().size(), 1u);
    // Alone in its group the toggle cannot be switched off; out of it, it can.
    auto* toggle = button->getComponent<eng::Toggle>();
    toggle->setGroup(nullptr);
    toggle->setIsOn(false);
    app.engine->run(2);
    EXPECT_EQ(home->searchExistingVideoNameInput->text, "");
    EXPECT_FALSE(categoryList()->activeSelf());
}

TEST_F(HomeCatalogTest, AClickOnACategoryButtonSwapsRowsOnlyForThemeCategories) {
    start({{"A"}});
    eng::UiSystemOptions headless;
    headless.render = false;
    eng::UiSystem ui(*app.engine, headless);
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    auto& scene = app.engine->scene();
    auto* button =
        scene.find("Canvas/MainScreen/CategoryBar/CategoryButtons/Birthday")->getComponent<Home_cat_button>();
    auto* row = scene.createObject("CategoryRow");
    auto* themes = scene.createObject("ThemeButtons");
    themes->setActive(false);
    button->ownParent = eng::Ref<eng::GameObject>(row);
    button->themeButtonParent = eng::Ref<eng::GameObject>(themes);
    app.engine->run(2);
    eng::InputDriver in(scene);
    const std::string path = "Canvas/MainScreen/CategoryBar/CategoryButtons/Birthday";
    for (bool themeCategory : {false, true}) {
        SCOPED_TRACE(themeCategory);
        button->isThemeCat = themeCategory;
        in.tap(path);
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->runFrame();
        EXPECT_EQ(row->activeSelf(), !themeCategory);
        EXPECT_EQ(themes->activeSelf(), themeCategory);
        EXPECT_TRUE(button->theToggle->isOn);  // the home toggle stays on
        EXPECT_TRUE(categoryList()->activeSelf());
    }
}

TEST_F(HomeCatalogTest, MissingCategoryCatalogToastsAndAsksForAConnection) {
    app.start(closedPortUrl());
    ASSERT_TRUE(app.runUntil([] { return !platform::NativeDialog::history().empty(); }));
    EXPECT_EQ(platform::NativeDialog::history()[0].title, "No Internet Connection");
    EXPECT_EQ(platform::Toast::history().at(0).text, "Something Went Wrong. Please Try Again...");
}

}  // namespace

namespace {

TEST_F(HomeCatalogTest, AReusedItemShowsTheNewRecordAndTeardownRemovesWhatItLeftUnfinished) {
    start({{"A"}, {"B"}});
    auto* list = categoryList()->getComponent<eng::RecyclingListView>();
    HomeVideo_Data* item = list->viewForRow(0)->find("LeftItem")->getComponent<HomeVideo_Data>();
    // Installed template for the new record: its face turns to "play".
    fs::create_directories(app.dataRoot / "00HomeData_Video/installed");
    item->VideoDownloadStatus = DownloadPreviewStatus::Downloading;
    item->setData("new.png", "New", "new_asset", "installed.zip", "7");
    EXPECT_EQ(item->video_name_txt->text, "New");
    EXPECT_EQ(item->downloadBtn->sprite, item->playBtn);
    EXPECT_EQ(item->VideoDownloadStatus, DownloadPreviewStatus::None);
    EXPECT_FALSE(item->checkImg_Download);

    // Destroyed before its thumbnail arrived and while its preview was downloading: both files go.
    tooltest::writeFile(app.dataRoot / "00TestData/new.png", "partial");
    tooltest::writeFile(app.dataRoot / "00HomeData_Video/new_asset", "partial");
    item->checkImg_Download = false;
    item->VideoDownloadStatus = DownloadPreviewStatus::Downloading;
    app.engine->scene().destroyImmediate(item->gameObject());
    EXPECT_FALSE(fs::exists(app.dataRoot / "00TestData/new.png"));
    EXPECT_FALSE(fs::exists(app.dataRoot / "00HomeData_Video/new_asset"));
    EXPECT_TRUE(fs::is_directory(app.dataRoot / "00HomeData_Video/installed"));
}

}  // namespace
