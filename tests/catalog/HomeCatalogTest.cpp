// The home catalog on the app's real scene, built from cached catalogs: rows of two with the
// spacer, the search rules, the category toggle, and a name's bracketed tag as a badge.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/HomeVideo_Data.h"
#include "catalog/Home_cat_button.h"
#include "content/CryptoHelper.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/window/UiSystem.h"
#include "engine/window/InputDriver.h"
#include "music/AudioManager.h"
#include "tools/ContentServer.h"
#include "ui/UiTestSupport.h"

using namespace apptest;

namespace {

// One record of the home content catalog, as far as the tests choose it. Left out, the category is
// the one whose list categoryList() looks up, so {"A"} alone gives a template that shows there.
struct Template {
    std::string name, category = "Birthday";
};

// Runs the app offline on catalogs written into its data root beforehand. `home` is null until
// start() or the test itself fetches the instance after app.start(), and a test that starts the
// app by hand has to do that before using results() or search().
struct HomeCatalogTest : ::testing::Test {
    AppHarness app;
    HomeContent_Cat_Button_Handler* home = nullptr;

    // The catalog files have to be in place before app.start(): the port is closed, so the cache
    // is the app's one source for them. The two frames after the wait let the lists take their
    // rows before a test looks at them.
    void start(const std::vector<Template>& templates) {
        writeContentCatalog(templates);
        app.seedHomeCategory();
        app.start(closedPortUrl());
        home = HomeContent_Cat_Button_Handler::_instance.get();
        // A failed ASSERT leaves start() only, not the test that called it; the test then goes on
        // with whatever the app has built so far.
        ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0; }));
        app.engine->run(2);
    }
    // Enciphers twice, with two different passwords: each value by itself with test_pass, then the
    // whole JSON text with homeContent_json_DecriptPass. File names and checksums come from the
    // position counted from 1, so the second template gets t2.png, t2.zip, t2 and "2", and two
    // templates of the same name still differ in their files.
    void writeContentCatalog(const std::vector<Template>& templates) {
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
    }
    // Null when no list was built for Birthday, so tests check it before reading rows. Other
    // categories have no helper here.
    eng::GameObject* categoryList() {
        return app.engine->scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
    }
    // A search object that does not exist yet and a search that found nothing both give an empty
    // vector; a test that must tell them apart has to look at home->searchResults.
    std::vector<std::string> results() const {
        return home->searchResults ? home->searchResults->homeContent_videoName : std::vector<std::string>{};
    }
    // Sets the field's text directly, without focus or key events, then runs two frames so that
    // the results are in place when the caller reads them.
    void search(const std::string& text) {
        home->searchExistingVideoNameInput->setText(text);
        app.engine->run(2);
    }
};

TEST_F(HomeCatalogTest, FiveTemplatesGiveThreeRowsTheLastWithTheSpacer) {
    // Seven records, five of them in Birthday. "Other" belongs to another category, and "Lower" is
    // left out because its category differs in the case of one letter: categories match by exact
    // text, unlike the search.
    start({{"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"Other", "Wedding"}, {"Lower", "birthday"}});
    EXPECT_EQ(home->homeContent_videoName, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    ASSERT_NE(categoryList(), nullptr);
    auto* list = categoryList()->getComponent<eng::RecyclingListView>();
    ASSERT_EQ(list->rowCount(), 3);
    // Row 2 starts at template index 4, "E", and there is no index 5 for its right half, so the
    // spacer stands in place of the right item.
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
    // "[New] Party" and "Party Time" are both there so that a search for "[" has to tell a
    // bracketed name from a plain one, and the second "Golden" gives the duplicate rule something
    // to drop.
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
    // The searches follow one another in the same app without clearing the field, so each must
    // fully replace the results of the one before; "zzz" at the end must leave none of them over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        search(c.text);
        EXPECT_EQ(results(), c.expected);
        EXPECT_FALSE(home->catScrollParent->activeSelf());
        EXPECT_TRUE(home->GridWithNameElements2->activeSelf());
        // Two results share a row, rounded up: 2 results give (2 + 1) / 2 = 1 row, 1 gives 1, and
        // none gives 0. The grid is shown even when it has no rows.
        EXPECT_EQ(home->GridWithNameElements2->getComponent<eng::RecyclingListView>()->rowCount(),
                  static_cast<int>((c.expected.size() + 1) / 2));
    }
    // Clearing the field is not a search for everything: the results go empty, the grid hides and
    // the category lists come back.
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
    // Puts a text and a result there first; without them the empty field checked at the end would
    // prove nothing.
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
    // Input needs the UI system, but nothing is read back from the screen here, so rendering stays
    // off.
    headless.render = false;
    eng::UiSystem ui(*app.engine, headless);
    // An inactive splash screen cannot take the tap meant for the button.
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    auto& scene = app.engine->scene();
    auto* button =
        scene.find("Canvas/MainScreen/CategoryBar/CategoryButtons/Birthday")->getComponent<Home_cat_button>();
    // Two bare objects play the button's own row and the theme row, so the swap can be read from
    // their active flags without a real theme category in the catalog.
    auto* row = scene.createObject("CategoryRow");
    auto* themes = scene.createObject("ThemeButtons");
    themes->setActive(false);
    button->ownParent = eng::Ref<eng::GameObject>(row);
    button->themeButtonParent = eng::Ref<eng::GameObject>(themes);
    app.engine->run(2);
    eng::InputDriver in(scene);
    const std::string path = "Canvas/MainScreen/CategoryBar/CategoryButtons/Birthday";
    // The order matters. The plain category goes first, while the row is shown and the themes are
    // hidden, and must leave both as they are; the theme category then swaps them, and nothing in
    // the loop puts them back.
    for (bool themeCategory : {false, true}) {
        SCOPED_TRACE(themeCategory);
        button->isThemeCat = themeCategory;
        // A tap is only queued here and is played out over the following frames. The loop below
        // runs until the queue is empty, and one more frame lets the click take effect.
        in.tap(path);
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->runFrame();
        EXPECT_EQ(row->activeSelf(), !themeCategory);
        EXPECT_EQ(themes->activeSelf(), themeCategory);
        EXPECT_TRUE(button->theToggle->isOn);  // the home toggle stays on
        EXPECT_TRUE(categoryList()->activeSelf());
    }
}

// Calls app.start() directly because start() would write the catalogs this test needs to be
// absent; `home` therefore stays null and must not be used.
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
    // The item first shows template A. setData() is then called on it directly, as happens when a
    // list row is reused for another record.
    HomeVideo_Data* item = list->viewForRow(0)->find("LeftItem")->getComponent<HomeVideo_Data>();
    // Installed template for the new record: its face turns to "play".
    tooltest::writeFile(app.dataRoot / "00HomeData_Video/installed/system_log.json", "{}");
    // The package file goes by the record's asset name and the installed folder by its zip's name
    // without the ending: "new_asset" and "installed" match the arguments given to setData()
    // below.
    tooltest::writeFile(app.dataRoot / "magic/new_asset", "package");
    // A download state left from the earlier record; setData() has to reset it, or the new record
    // would appear to be downloading.
    item->VideoDownloadStatus = DownloadPreviewStatus::Downloading;
    item->setData("new.png", "New", "new_asset", "installed.zip", "7");
    EXPECT_EQ(item->video_name_txt->text, "New");
    EXPECT_EQ(item->downloadBtn->sprite, item->playBtn);
    EXPECT_EQ(item->VideoDownloadStatus, DownloadPreviewStatus::None);
    // The new record's thumbnail counts as not yet loaded, whatever the earlier record had
    // reached.
    EXPECT_FALSE(item->checkImg_Download);

    // Destroyed before its thumbnail arrived and while its preview was downloading: both files go.
    tooltest::writeFile(app.dataRoot / "00TestData/new.png", "partial");
    // Both partial files carry the names of the record now shown, new.png and new_asset, since
    // teardown finds them through the item's current data.
    tooltest::writeFile(app.dataRoot / "00HomeData_Video/new_asset", "partial");
    // These two fields put the item into the unfinished state: thumbnail not arrived, preview
    // still downloading.
    item->checkImg_Download = false;
    item->VideoDownloadStatus = DownloadPreviewStatus::Downloading;
    // Destroys at once rather than at the end of a frame, so the files can be checked on the next
    // line. `item` dangles from here on.
    app.engine->scene().destroyImmediate(item->gameObject());
    EXPECT_FALSE(fs::exists(app.dataRoot / "00TestData/new.png"));
    EXPECT_FALSE(fs::exists(app.dataRoot / "00HomeData_Video/new_asset"));
    // Teardown removes the unfinished files only; the installed template in the same parent folder
    // has to survive.
    EXPECT_TRUE(fs::is_directory(app.dataRoot / "00HomeData_Video/installed"));
}

}  // namespace

namespace {

// A catalog too big to read in one frame is read on a worker and listed when read: the same
// entries in the same order, the category list's rows, and a search typed meanwhile.
TEST_F(HomeCatalogTest, ABigCatalogReadOverSeveralFramesListsTheSame) {
    std::vector<Template> templates;
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back(templates.emplace_back(Template{"Template " + std::to_string(i)}).name);
    writeContentCatalog(templates);
    // Guards the test itself: at or below this size the catalog could be read within the frame,
    // and the checks on a read in flight would no longer test the worker.
    ASSERT_GT(fs::file_size(app.dataRoot / "00HomeData/homecontents.json"),
              HomeContent_Cat_Button_Handler::kInlineContentBytes);
    app.seedHomeCategory();
    // Starts the app by hand, since start() runs two more frames after the buttons are set and the
    // test has to act while the read is still going on.
    app.start(closedPortUrl());
    home = HomeContent_Cat_Button_Handler::_instance.get();
    ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0; }));
    // The buttons are already set though the content is not read yet, so setButtonsCalls() alone
    // does not mean that a big catalog is listed.
    ASSERT_EQ(home->contentReadsInFlight(), 1);
    home->searchExistingVideoNameInput->setText("Template 99");  // typed before the list is there
    EXPECT_TRUE(results().empty());
    ASSERT_TRUE(app.runUntil([&] { return home->contentReadsInFlight() == 0; }));
    app.engine->run(2);
    EXPECT_EQ(home->homeContent_videoName, names);
    // The list is looked up only now, after the read has ended. Its 1000 templates in rows of two
    // make 500 rows, and "Template 1", at index 1, is the right item of row 0.
    auto* list = categoryList()->getComponent<eng::RecyclingListView>();
    EXPECT_EQ(list->rowCount(), 500);
    EXPECT_EQ(list->viewForRow(0)->find("RightItem")->getComponent<HomeVideo_Data>()->video_name, "Template 1");
    // The text matches anywhere in a name, so "Template 99" finds itself and "Template 990" to
    // "Template 999": eleven results, in catalog order.
    std::vector<std::string> expected{"Template 99"};
    for (int i = 990; i < 1000; ++i) expected.push_back("Template " + std::to_string(i));
    EXPECT_EQ(results(), expected);
}

// Category records that are not objects with text values are left out one by one, with a log
// line; the rest of the start-up goes on (the template list and the music library are built).
TEST_F(HomeCatalogTest, CategoryRecordsOfTheWrongKindAreSkippedAndTheRestBuilt) {
    // Made before the app starts, because the lines about skipped records are written during
    // start-up.
    LogCapture log;
    writeContentCatalog({{"A"}, {"B"}});
    // Four faulty records come before the good one: a name that is a number, an image that is a
    // number, a bare number and an array. The good one last shows that reading goes on after each
    // fault. The test writes this file itself, so it does not call seedHomeCategory().
    tooltest::writeFile(app.dataRoot / "00TestData/homecategory.json",
                        R"({"HOME_CATEGORY": [{"name": 5}, {"name": "Birthday", "image": 7}, 3, ["Birthday"],
                            {"name": "Birthday", "image": "birthday.png"}]})");
    app.start(closedPortUrl());
    home = HomeContent_Cat_Button_Handler::_instance.get();
    ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0; }));
    app.engine->run(2);
    EXPECT_EQ(AudioManager::_instance->downLoadAudioJSONCalls(), 1);
    // One scroll object for five records: the second record names Birthday too, but its bad image
    // keeps it from adding a list.
    EXPECT_EQ(home->homeContentScrollingObject.size(), 1u);
    EXPECT_EQ(home->homeContent_videoName, (std::vector<std::string>{"A", "B"}));
    ASSERT_NE(categoryList(), nullptr);
    EXPECT_EQ(categoryList()->getComponent<eng::RecyclingListView>()->rowCount(), 1);
    const auto skipped = log.lines("skipped");
    ASSERT_EQ(skipped.size(), 4u);
    // The log counts records from 0 and keeps their order, so line i must name record i.
    for (int i = 0; i < 4; ++i) EXPECT_NE(skipped[i].find("record " + std::to_string(i)), std::string::npos);
}

// A catalog nested 100,000 levels deep, from the server and then from the cache at the next
// offline start, is refused like any other unreadable catalog; the app goes on.
TEST(HomeCatalogDeepTest, ADeeplyNestedCatalogIsRefusedOnlineAndFromTheCache) {
    const ConstSettings keys;
    // Every bracket is closed, so the text is well-formed JSON and only its depth can be the
    // reason for refusing it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string goodCategory = R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})";
    // `buttons` is the number of category lists that should still be built: none when the category
    // catalog itself is refused, one when the categories are good and only the content is refused.
    // An empty `content` means that no content file is written.
    const struct {
        const char* what;
        std::string category, content;
        const char* logged;
        std::size_t buttons;
    } cases[] = {
        {"category catalog", R"({"HOME_CATEGORY": )" + deep + "}", "", "home category catalog", 0},
        {"content catalog", goodCategory,
         CryptoHelper::encipherWithPassword(R"({"HOME_CONTENT": )" + deep + "}", keys.homeContent_json_DecriptPass),
         "home content catalog", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppHarness app;
        tooltest::ScratchDir site;
        tooltest::writeFile(site.path() / "index.html", "up");
        tooltest::writeFile(site.path() / "uploads/json/homecategory.json", c.category);
        if (!c.content.empty()) tooltest::writeFile(site.path() / "uploads/json/homecontents.json", c.content);
        // Port 0 lets the system pick a free port, so the address is read from baseUrl() after
        // start().
        tools::ContentServer server({site.path(), "127.0.0.1", 0});
        server.start();
        // Both passes share one harness and so one data root; the app is stopped at the end of
        // each so that the next can start on the same files.
        for (const bool online : {true, false}) {
            SCOPED_TRACE(online ? "online" : "offline, from the cache");
            // Online the fetched catalog never replaces the cache; offline the cache holds it
            // (stored by an older version) and the reader refuses it.
            if (!online) {
                tooltest::writeFile(app.dataRoot / "00TestData/homecategory.json", c.category);
                if (!c.content.empty()) tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json", c.content);
            }
            // A new capture for each pass keeps the count of refusals below to this start alone.
            LogCapture log;
            app.start(online ? server.baseUrl() : closedPortUrl(), server.baseUrl());
            // Fetched anew after each start, as the instance of the stopped app must not be used
            // again.
            auto* home = HomeContent_Cat_Button_Handler::_instance.get();
            // Waits for the reads as well as the buttons: a content catalog this long may be read
            // on a worker, and its refusal is logged only once that read is done.
            ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0 && home->contentReadsInFlight() == 0; }));
            app.engine->run(2);
            EXPECT_EQ(FetchServerData::isInternetAvailable, online);
            EXPECT_EQ(home->homeContentScrollingObject.size(), c.buttons);
            EXPECT_TRUE(home->homeContent_videoName.empty());
            EXPECT_EQ(AudioManager::_instance->downLoadAudioJSONCalls(), 1);
            // The two paths log differently: online the refusal names the cached copy that was
            // kept, offline it names the catalog being read. The reason, checked below, is the
            // same for both.
            const auto refused = log.lines(online ? "refused, the cached copy kept" : c.logged);
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_NE(refused[0].find("nested deeper than 512 levels"), std::string::npos) << refused[0];
            app.stop();
        }
    }
}

}  // namespace

namespace {

// A record that cannot be read stops the list there: the templates before it stay listed. A
// record of another category is passed over without reading its other values.
TEST(HomeContentFaultTest, AnUnreadableRecordStopsTheListThere) {
    const ConstSettings keys;
    const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
    // Builds a record that reads without fault, every value enciphered, so that each case below
    // differs from it in one respect only.
    const auto record = [&](const std::string& name, const std::string& category = "Birthday") {
        return nlohmann::json{{"category", enc(category)},   {"image", enc(name + ".png")}, {"name", enc(name)},
                              {"audio", enc(name + ".zip")}, {"android_asset", enc(name)},  {"android_crc", enc("1")}};
    };
    auto notEnciphered = record("X"), wrongKind = record("X"), missing = record("X"),
         otherCategory = record("Y", "Wedding");
    notEnciphered["name"] = "plain text";
    wrongKind["name"] = 5;
    missing.erase("android_crc");
    // The category still deciphers, to "Wedding", and the image is a number. The record passes
    // only if the category is compared before the other values are read.
    otherCategory["image"] = 7;
    const struct {
        const char* what;
        nlohmann::json middle;
        std::vector<std::string> listed;
    } cases[] = {
        {"a value that does not decipher", notEnciphered, {"A"}},
        {"a value that is not text", wrongKind, {"A"}},
        {"a value missing", missing, {"A"}},
        {"a record that is not an object", 3, {"A"}},
        {"another category with a bad value", otherCategory, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppHarness app;
        LogCapture log;
        // The middle record stands between two good ones, so the list tells the outcomes apart: A
        // alone means that reading stopped there, A and B that the record was passed over.
        const nlohmann::json catalog{{"HOME_CONTENT", {record("A"), c.middle, record("B")}}};
        tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json",
                            CryptoHelper::encipherWithPassword(catalog.dump(), keys.homeContent_json_DecriptPass));
        app.seedHomeCategory();
        app.start(closedPortUrl());
        auto* home = HomeContent_Cat_Button_Handler::_instance.get();
        ASSERT_TRUE(app.runUntil([&] { return home->setButtonsCalls() > 0; }));
        app.engine->run(2);
        EXPECT_EQ(home->homeContent_videoName, c.listed);
        // One listed name means the reader stopped, which it must log exactly once; a record of
        // another category is no fault and must leave no line.
        EXPECT_EQ(log.lines("home content catalog").size(), c.listed.size() == 1 ? 1u : 0u);
        app.stop();
    }
}

}  // namespace

namespace {

// A name's bracketed tag is drawn as a badge on its thumbnail and left out of the label; the
// name stays whole for the rules that use it, and a search by the whole name finds it.
TEST_F(HomeCatalogTest, ABracketedTagIsABadgeOnTheThumbnailAndTheNameStaysWhole) {
    // `label` is the text expected under the thumbnail and `tag` the text in the badge; an empty
    // tag means that the badge must be hidden.
    struct Case {
        std::string name, label, tag;
    };
    // The order matters to the drawing check: a tagged name at index 0 and an untagged one at
    // index 1 share the first row.
    const std::vector<Case> cases{
        {"[New] Party", "Party", "New"}, {"Party Time", "Party Time", ""},
        {"Cake [Hot]", "Cake", "Hot"},   {"Plain [two words]", "Plain [two words]", ""},  // not one word: no tag
        {"[Sale]", "[Sale]", ""},  // nothing but a tag: the name is the label
    };
    std::vector<Template> templates;
    for (const Case& c : cases) templates.push_back({c.name});
    start(templates);
    eng::UiSystemOptions rendered;
    // Rendering is on here because the badge's pixels are read back further down.
    rendered.render = true;
    eng::UiSystem ui(*app.engine, rendered);
    app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    app.engine->run(2);
    auto* list = categoryList()->getComponent<eng::RecyclingListView>();
    // Maps a template's index to its item: index 2 is the left item of row 1, index 1 the right
    // item of row 0. A row without a view gives null, which expectShows() reports.
    const auto itemAt = [](eng::RecyclingListView* view, std::size_t i) {
        eng::GameObject* row = view->viewForRow(static_cast<int>(i / 2));
        return row ? row->find(i % 2 == 0 ? "LeftItem" : "RightItem") : nullptr;
    };
    // `name` is passed apart from the case because a search result holds the name without its
    // brackets, "New Party" for "[New] Party", while label and badge stay "Party" and "New".
    const auto expectShows = [](eng::GameObject* item, const std::string& name, const Case& c) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getComponent<HomeVideo_Data>()->video_name, name);
        EXPECT_EQ(item->find("Name")->getComponent<eng::Text>()->text, c.label);
        EXPECT_EQ(item->find("Thumbnail/TagBadge")->activeInHierarchy(), !c.tag.empty());
        if (!c.tag.empty()) EXPECT_EQ(item->find("Thumbnail/TagBadge/Text")->getComponent<eng::Text>()->text, c.tag);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        expectShows(itemAt(list, i), cases[i].name, cases[i]);
    }

    // Drawn: the badge's colour at its left end on the tagged item, the thumbnail's at the same
    // place on the untagged one beside it.
    app.engine->runFrame();
    uitest::Frame f{ui.renderer()->width(), ui.renderer()->height(), {}};
    ui.renderer()->readPixels(f.px);
    eng::GameObject* tagged = itemAt(list, 0);
    // Corners 0 and 1 are the two ends of the badge's left edge. The spot lies 6 pixels in from
    // that edge at half its height, to keep clear of the tag's text.
    const auto corners = tagged->find("Thumbnail/TagBadge")->getComponent<eng::RectTransform>()->worldCorners();
    const eng::Vec2 spot{corners[0].x + 6, (corners[0].y + corners[1].y) / 2};
    // Items are laid out alike, so the distance between two item centres carries the spot to the
    // same place on the neighbour's thumbnail.
    const eng::Vec2 offset = eng::InputDriver::centerOf(*itemAt(list, 1)) - eng::InputDriver::centerOf(*tagged);
    // Ranges rather than one exact colour, so that small differences in blending do not fail the
    // check.
    const auto pink = [](uitest::Rgba c) { return c[0] > 180 && c[1] < 90 && c[2] > 70 && c[2] < 150; };
    EXPECT_TRUE(pink(f.at(static_cast<int>(spot.x), static_cast<int>(spot.y))));
    EXPECT_FALSE(pink(f.at(static_cast<int>(spot.x + offset.x), static_cast<int>(spot.y + offset.y))));

    // Typed as a person would, the whole name finds its template; the result shows the badge too.
    eng::InputDriver in(app.engine->scene());
    // One name with its tag in front and one with it at the end.
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(cases[i].name);
        // Typing adds to what the field holds, so the name from the round before has to go first.
        home->searchExistingVideoNameInput->setText("");
        in.tap("Canvas/MainScreen/SearchBar/SearchInput");
        in.type(cases[i].name);
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->run(2);
        std::string shown = cases[i].name;
        // Only the brackets go and the tag's word stays: "Cake [Hot]" is listed among the results
        // as "Cake Hot".
        std::erase_if(shown, [](char c) { return c == '[' || c == ']'; });
        ASSERT_EQ(results(), std::vector<std::string>{shown});
        expectShows(itemAt(home->GridWithNameElements2->getComponent<eng::RecyclingListView>(), 0), shown, cases[i]);
    }
}

}  // namespace
