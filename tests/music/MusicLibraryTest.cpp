// The music library on the app's real scene against the content server on 127.0.0.1, driven by
// taps: the catalogs fetched and cached (and used from the cache offline), a button and a list
// per category, the search, track downloads with progress and cancel, packages that cannot be
// used, previews one at a time, and "use".

#include <functional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "content/ContentTestSupport.h"
#include "content/CryptoHelper.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/RangeSlider.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "music/AudioContent_ScrollData.h"
#include "music/AudioManager.h"
#include "music/AudioTrimmer.h"
#include "music/Audio_Data.h"
#include "platform/ZipExtractor.h"
#include "platform/ZipReader.h"
#include "tools/SampleMusicPacker.h"

namespace {

namespace fs = std::filesystem;
using contenttest::leftovers;
using contenttest::readFile;

// Root of the music sheet. It is the object switched on and off as a whole; the helper sheet()
// adds "/Sheet/" to reach what lies inside it.
constexpr const char* kSheet = "Canvas/ChangeAudioObject";
// Compared with the toast's text character by character, so a changed wording in the app fails the
// tests that expect this message.
constexpr const char* kSomethingWrong = "Something Went Wrong. Please Try Again...";

// The music site, packed once for all the tests from a small source.
const fs::path& packedSite() {
    // Both statics are built on the first call and kept until the process ends. Tests must treat
    // this folder as read-only, since each later one copies from it.
    static tooltest::ScratchDir dir;
    // The value itself is unused. Initialising a static from a lambda is what makes the packing
    // run once, after the folder above exists.
    static const bool packed = [] {
        tools::SampleMusicPacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "small_music.json", dir.path());
        return true;
    }();
    (void)packed;
    return dir.path();
}

// Each test gets its own copy of the site, a server on it and an app. SetUp() only brings up the
// server; a test calls start() itself, so that it can first alter packages or catalogs. The
// interface, the mixer and the input driver all work on the engine inside the app harness, and
// therefore have to go before it does.
struct MusicLibraryTest : ::testing::Test {
    apptest::AppHarness app;
    tooltest::ScratchDir site;
    std::unique_ptr<tools::ContentServer> server;
    std::unique_ptr<eng::UiSystem> ui;
    std::unique_ptr<eng::InputDriver> in;
    // The app's mixer, on the engine's virtual clock: sources play and end as the frames run.
    std::unique_ptr<eng::AudioMixer> mixer;
    // Borrowed from the app and set by start(). After stop() it must not be used until the next
    // start() has fetched the new instance.
    AudioManager* music = nullptr;

    void SetUp() override {
        // A private copy, because tests rewrite packages and catalogs in place and the packed
        // original is shared.
        fs::copy(packedSite(), site.path(), fs::copy_options::recursive);
        tooltest::writeFile(site.path() / "index.html", "up");
        // Supplies the app's own category, "Birthday". The category tests expect it to have a
        // button beside those of the music catalog and to be the one selected at the start.
        tooltest::writeFile(site.path() / "uploads/json/homecategory.json",
                            R"({"HOME_CATEGORY": [{"name": "Birthday", "image": ""}]})");
        // Port 0 leaves the choice of a free port to the system, so the address is always taken
        // from baseUrl() and never written out.
        server = std::make_unique<tools::ContentServer>(tools::ContentServer::Options{site.path(), "127.0.0.1", 0});
        server->start();
    }
    void TearDown() override { stop(); }
    // Tears down in the reverse order of use: the driver holds the scene, the interface and the
    // mixer hold the engine, and app.stop() comes last. Resetting an empty pointer does nothing,
    // so a test may stop and start again in the middle and TearDown() still works.
    void stop() {
        in.reset();
        ui.reset();
        mixer.reset();
        app.stop();
    }

    // Starts the app online (the library built at the end of the catalog chain) or offline.
    void start(bool online) {
        app.seedHomeCategory();
        // Offline replaces only the first address with one where nothing listens; the second names
        // the server in both modes.
        app.start(online ? server->baseUrl() : apptest::closedPortUrl(), server->baseUrl());
        eng::UiSystemOptions headless;
        headless.render = false;
        ui = std::make_unique<eng::UiSystem>(*app.engine, headless);
        // No sound device is opened, so playback moves on only when the tests run frames.
        mixer = std::make_unique<eng::AudioMixer>(*app.engine, eng::AudioMixerOptions{.useDevice = false});
        in = std::make_unique<eng::InputDriver>(app.engine->scene());
        music = AudioManager::_instance.get();
        ASSERT_NE(music, nullptr);
        // Building the library takes a number of frames, as the catalogs come first. Nothing in
        // the sheet may be looked up before this has come true.
        ASSERT_TRUE(app.runUntil([&] { return music->isBuilt(); }));
        app.engine->run(3);
        // Goes straight to the music sheet by switching objects, without the app's own navigation.
        // The frames that follow let the newly shown sheet settle before the first tap.
        app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
        app.engine->scene().find(kSheet)->setActive(true);
        app.engine->run(3);
        Const::probeUrl = server->baseUrl();  // the network is up for the taps
    }

    eng::GameObject* find(const std::string& path) { return app.engine->scene().find(path); }
    std::string sheet(const std::string& rest) { return std::string(kSheet) + "/Sheet/" + rest; }
    // The driver only queues the input, so the frames have to be run here. The queue's length is
    // read after the tap was added, and two more frames give the app time to react.
    void tap(const std::string& path) {
        in->tap(path);
        app.engine->run(static_cast<int>(eng::InputDriver::framesQueued()) + 2);
    }
    eng::GameObject* list(const std::string& category) {
        return find(sheet("CatScrollParent/" + category + "_ContentScroll"));
    }
    // Reads the list's data and not its row views, so it also covers rows that have no view at the
    // moment.
    std::vector<std::string> titles(eng::GameObject* list) {
        return list->getComponent<AudioContent_ScrollData>()->homeContent_videoName;
    }
    // The row view of a list's row, and its item.
    Audio_Data* item(eng::GameObject* list, int row) {
        // A row without a view at the moment gives null, so callers must name a row that is in
        // view.
        auto* view = list->getComponent<eng::RecyclingListView>()->viewForRow(row);
        return view ? view->getComponent<Audio_Data>() : nullptr;
    }
    // Climbs from the object to the root, putting each parent's name in front, and so gives the
    // full path that tap() takes. It is needed because a row's view is found by its row number,
    // not by a path known beforehand.
    std::string pathOf(const eng::GameObject* object) {
        std::string path = object->name;
        for (auto* p = object->parent(); p; p = p->parent()) path = p->name + "/" + path;
        return path;
    }
    void tapIn(Audio_Data* it, const std::string& child) { tap(pathOf(it->gameObject()) + "/" + child); }
    fs::path installed(const std::string& stem) {
        return fs::path(Const::appDataStorePath) / "00HomeData_Audio" / stem;
    }
    // Installs a package as an earlier run's download left it.
    void seedInstalled(const std::string& stem) {
        // Unpacks straight into place, past the app. A row that is already filled does not notice,
        // so tests switch category afterwards to have the rows filled again.
        fs::create_directories(installed(stem));
        platform::ZipExtractor::extract(site.path() / "uploads/music/music_contents" / (stem + ".zip"),
                                        installed(stem));
    }
    eng::AudioSource* previewSource() { return music->_audSourceFromList.get(); }
    // Joins the names of all the buttons that are showing. Comparing with a single name thus also
    // proves that the other two are hidden: two at once would read "downloaduse", none at all an
    // empty string.
    std::string face(Audio_Data* it) {
        std::string shown;
        if (it->downloadBtn->activeSelf()) shown += "download";
        if (it->downloadingBtn->activeSelf()) shown += "downloading";
        if (it->useBtn->activeSelf()) shown += "use";
        return shown;
    }
};

// Runs the same checks on three starts of the app, so a library built from the cache must equal
// the one built from fresh downloads. The first start has to succeed, because it fills the cache
// the other two live on.
TEST_F(MusicLibraryTest, CatalogsAreFetchedCachedAndUsedFromTheCacheOffline) {
    start(true);
    const fs::path cache = fs::path(Const::appDataStorePath) / "00TestData";
    // Compared byte for byte: the cache keeps the catalogs exactly as the server sent them.
    for (const char* name : {"musiccategory.json", "musiccontents.json"})
        EXPECT_EQ(readFile(cache / name), readFile(site.path() / "uploads/json" / name)) << name;
    // The category icons are fetched into the same cache.
    ASSERT_TRUE(app.runUntil([&] { return fs::exists(cache / "m_party.png"); }));

    // The first round checks the app already running; the others stop it and start it anew over
    // the same cache.
    const struct {
        const char* name;
        bool restart, online;
    } rounds[] = {{"fetched", false, true},
                  {"offline, from the cache", true, false},
                  {"online, the server failing: from the cache", true, true}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        if (round.restart) {
            stop();
            // Only the music catalogs answer with 500; other addresses on the server work as
            // before.
            server->setStatusFor({{"/uploads/json/music.*", 500}});
            start(round.online);
            // A fetch that failed must leave the cached copies untouched, neither emptied nor
            // replaced by an error page.
            for (const char* name : {"musiccategory.json", "musiccontents.json"})
                EXPECT_EQ(readFile(cache / name), readFile(site.path() / "uploads/json" / name)) << name;
        }
        ASSERT_TRUE(music->isBuilt());
        // The full list keeps the catalog's titles with their tags, so "Cake Time" and "[Cake]
        // Time" are two entries here, although the search treats them as one.
        EXPECT_EQ(music->homeContent_videoName,
                  (std::vector<std::string>{"[New] Balloon Ride", "Cake Time", "[Cake] Time", "Paper Hearts",
                                            "Slow Sunset"}));
        // A button per category; the app's own category ("Birthday") starts on and only its list
        // shows.
        for (const char* category : {"Birthday", "Love", "Party"}) {
            SCOPED_TRACE(category);
            ASSERT_NE(find(sheet("Categories/") + category), nullptr);
            EXPECT_EQ(list(category)->activeSelf(), std::string(category) == "Birthday");
        }
        EXPECT_EQ(titles(list("Love")), (std::vector<std::string>{"Paper Hearts", "Slow Sunset"}));
        // Checks the row's view where the line before checked the data. "Love" is hidden at this
        // point, so rows must be filled in hidden lists too.
        EXPECT_EQ(item(list("Love"), 1)->audio_name_txt->text, "Slow Sunset");
        EXPECT_EQ(list("Love")->getComponent<eng::RecyclingListView>()->rowCount(), 2);
    }

    // A tap on another category shows its list in place of the first.
    tap(sheet("Categories/Love"));
    EXPECT_TRUE(list("Love")->activeSelf());
    EXPECT_FALSE(list("Birthday")->activeSelf());
    tap(sheet("Categories/Birthday"));
    EXPECT_TRUE(list("Birthday")->activeSelf());
    EXPECT_FALSE(list("Love")->activeSelf());
    // The title's tag is the row's badge; the track keeps its catalog title.
    EXPECT_EQ(item(list("Birthday"), 0)->audio_name, "[New] Balloon Ride");
    // "[New] Balloon Ride" is split for display: "New" goes to the badge and "Balloon Ride" to the
    // title.
    EXPECT_EQ(item(list("Birthday"), 0)->audio_name_txt->text, "Balloon Ride");
    EXPECT_TRUE(item(list("Birthday"), 0)->tagBadge->activeSelf());
    EXPECT_EQ(item(list("Birthday"), 0)->tagBadgeText->text, "New");
    EXPECT_EQ(face(item(list("Birthday"), 0)), "download");
}

// The typed text is looked for in each title as written, in lower case and in upper case. Titles
// are cleaned by dropping the brackets only, so a result reads "New Balloon Ride" where the
// category row shows "Balloon Ride".
TEST_F(MusicLibraryTest, SearchFindsTitlesAsTypedOrInOneCaseAndListsEachCleanedTitleOnce) {
    start(true);
    // "bALL" occurs in none of "Ball", "ball" and "BALL", hence no result. "e" matches all five
    // tracks but gives four rows, as the two cake tracks share one cleaned title.
    const struct {
        const char* typed;
        std::vector<std::string> found;
    } cases[] = {
        {"ball", {"New Balloon Ride"}},  // through the lower-case form
        {"BALL", {"New Balloon Ride"}},  // through the upper-case form
        {"Ball", {"New Balloon Ride"}},  // as written
        {"bALL", {}},                    // mixed case only letter for letter
        {"Cake", {"Cake Time"}},         // two tracks, one cleaned title: the first
        {"e", {"New Balloon Ride", "Cake Time", "Paper Hearts", "Slow Sunset"}},
    };
    in->tap(sheet("SearchBar/SearchInput"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // More presses than the longest text typed here has letters, so the field is empty
        // whatever the last case left; presses on an empty field change nothing.
        for (int i = 0; i < 8; ++i) in->key(eng::Key::Backspace);
        in->type(c.typed);
        app.engine->run(static_cast<int>(eng::InputDriver::framesQueued()) + 3);
        ASSERT_NE(music->searchResults.get(), nullptr);
        EXPECT_EQ(music->searchResults->homeContent_videoName, c.found);
        EXPECT_FALSE(find(sheet("CatScrollParent"))->activeSelf());
        // Asks for the whole chain of parents, since the list shows only if its scroll parent
        // does. This holds for a search without results as well: the empty list replaces the
        // categories.
        EXPECT_TRUE(find(sheet("SearchScrollParent/AudioSearchCategory_ContentScroll"))->activeInHierarchy());
        EXPECT_FALSE(find(sheet("SearchBar/SearchIcon"))->activeSelf());
        auto* results = find(sheet("SearchScrollParent/AudioSearchCategory_ContentScroll"));
        EXPECT_EQ(results->getComponent<eng::RecyclingListView>()->rowCount(), static_cast<int>(c.found.size()));
    }
    // Cleared, the category area is back as it was.
    for (int i = 0; i < 8; ++i) in->key(eng::Key::Backspace);
    app.engine->run(static_cast<int>(eng::InputDriver::framesQueued()) + 3);
    EXPECT_TRUE(find(sheet("CatScrollParent"))->activeSelf());
    EXPECT_TRUE(find(sheet("SearchBar/SearchIcon"))->activeSelf());
    EXPECT_FALSE(find(sheet("SearchScrollParent"))->activeSelf());
    // Searching must not have filtered the category lists themselves.
    EXPECT_EQ(titles(list("Love")), (std::vector<std::string>{"Paper Hearts", "Slow Sunset"}));
}

// Follows one row through download, cancel and a second download. The server stops partway through
// the package, which keeps the row in its downloading state long enough to look at it and to tap
// cancel.
TEST_F(MusicLibraryTest, ADownloadShowsItsProgressCanBeCancelledAndThenInstallsWhole) {
    const fs::path zip = site.path() / "uploads/music/music_contents/music_hearts.zip";
    // Entries the manifest does not name (80 MiB of zeros, a few tens of KB zipped) are never
    // written to the device.
    {
        // Packs the original entries again with one more that the manifest does not mention. This
        // has to happen before the hold below is set, which uses the new size of the file.
        const auto entries = platform::ZipReader::readAll(readFile(zip), "music_hearts.zip", {});
        std::vector<std::pair<std::string, std::string>> files(entries.begin(), entries.end());
        files.emplace_back("extra/filler.bin", std::string(80u << 20, '\0'));
        contenttest::writeZip(zip, files);
    }
    start(true);
    // Holds the package after a third of its bytes. The progress therefore rests near 0.33,
    // between the 0.2 waited for and the 0.5 it must stay under.
    server->setHold(tools::ContentServer::HoldFault{"music_hearts\\.zip$", fs::file_size(zip) / 3});
    tap(sheet("Categories/Love"));
    Audio_Data* track = item(list("Love"), 0);
    ASSERT_EQ(track->audio_name, "Paper Hearts");
    tapIn(track, "DownloadButton");
    ASSERT_TRUE(app.runUntil([&] { return track->downloadingFiller->fillAmount > 0.2f; }));
    EXPECT_EQ(face(track), "downloading");
    EXPECT_LT(track->downloadingFiller->fillAmount, 0.5f);
    EXPECT_NE(track->downloadingPercentage->text, "0.0 %");

    const auto toastsBefore = platform::Toast::history().size();
    // While a download runs, the progress button is also the cancel button.
    tapIn(track, "Downloading");
    ASSERT_TRUE(app.runUntil([&] { return face(track) == "download"; }));
    // A few more frames, so that a late toast or a file written after the cancel would still be
    // caught below.
    app.engine->run(5);
    const fs::path audio = fs::path(Const::appDataStorePath) / "00HomeData_Audio";
    EXPECT_FALSE(fs::exists(audio / "music_hearts.zip"));
    EXPECT_FALSE(fs::exists(audio / "music_hearts"));
    EXPECT_TRUE(leftovers(audio).empty());
    EXPECT_EQ(platform::Toast::history().size(), toastsBefore);  // the user's own cancel

    // The first call ends the hold for new requests, the second lets go of the answer still held
    // from the cancelled download.
    server->setHold(std::nullopt);
    server->releaseAll();
    tapIn(track, "DownloadButton");
    ASSERT_TRUE(app.runUntil([&] { return face(track) == "use"; }));
    // The manifest and the two files it names are installed; the extra entry and the package
    // itself must not remain.
    EXPECT_TRUE(fs::exists(audio / "music_hearts/system_log.json"));
    EXPECT_TRUE(fs::exists(audio / "music_hearts/music_hearts.mp3"));
    EXPECT_TRUE(fs::exists(audio / "music_hearts/music_hearts_lyrics.txt"));
    EXPECT_FALSE(fs::exists(audio / "music_hearts/extra"));
    EXPECT_FALSE(fs::exists(audio / "music_hearts.zip"));
    EXPECT_TRUE(leftovers(audio).empty());
    // The installed track shows "use" also in the search results.
    find(sheet("SearchBar/SearchInput"))->getComponent<eng::InputField>()->setText("Hearts");
    app.engine->run(3);
    auto* results = find(sheet("SearchScrollParent/AudioSearchCategory_ContentScroll"));
    EXPECT_EQ(face(item(results, 0)), "use");
}

// Each package has one defect. For each the user gets the message, the row offers the download
// again, and nothing stays on the device.
TEST_F(MusicLibraryTest, APackageThatCannotBeUsedIsNotInstalledAndSaysSo) {
    // Bad packages listed under "Party", each with a real MP3 where one is wanted.
    const std::string mp3 = [&] {
        tooltest::ScratchDir dir;
        const fs::path scratch = dir.path() / "cake";
        fs::create_directories(scratch);
        platform::ZipExtractor::extract(site.path() / "uploads/music/music_contents/music_cake.zip", scratch);
        return readFile(scratch / "music_cake.mp3");
    }();
    // Three different passwords are in play: one for single values in the manifest and the
    // catalog, one for a lyrics file, and one for the catalog as a whole.
    const ConstSettings keys;
    const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
    const auto manifest = [&](const std::string& lyrics, const std::string& audio) {
        // The inner braces make a list with one object in it, which holds both file names, each
        // enciphered on its own.
        return nlohmann::json{{"MUSIC_CONTENT", {{{"music_json_file", enc(lyrics)}, {"music_mp3_file", enc(audio)}}}}}
            .dump();
    };
    const std::string goodLyrics = CryptoHelper::encipherWithPassword(
        R"({"_LyricalContent":[{"English":[{"Lyrics":"a","LyricsTime":"1.5"}]}]})", keys.lyricsText_json_DecriptPass);
    // In order: music that does not decode, lyrics named but not packed, lyrics not enciphered,
    // lyric times running backwards (3, then 1), music named but not packed, and no manifest at
    // all.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"bad_mp3", {{"system_log.json", manifest("l.txt", "s.mp3")}, {"l.txt", goodLyrics}, {"s.mp3", "not audio"}}},
        {"no_lyrics", {{"system_log.json", manifest("l.txt", "s.mp3")}, {"s.mp3", mp3}}},
        {"bad_lyrics", {{"system_log.json", manifest("l.txt", "s.mp3")}, {"l.txt", "plain words"}, {"s.mp3", mp3}}},
        {"falling_times",
         {{"system_log.json", manifest("l.txt", "s.mp3")},
          {"l.txt",
           CryptoHelper::encipherWithPassword(
               R"({"_LyricalContent":[{"English":[{"Lyrics":"a","LyricsTime":3},{"Lyrics":"b","LyricsTime":1}]}]})",
               keys.lyricsText_json_DecriptPass)},
          {"s.mp3", mp3}}},
        {"absent_file", {{"system_log.json", manifest("l.txt", "elsewhere.mp3")}, {"l.txt", goodLyrics}}},
        {"no_manifest", {{"l.txt", goodLyrics}, {"s.mp3", mp3}}},
    };
    nlohmann::json records = nlohmann::json::array();
    for (const auto& c : cases) {
        contenttest::writeZip(site.path() / "uploads/music/music_contents" / (std::string(c.name) + ".zip"), c.files);
        // The three pairs form one catalog record. Its values are enciphered here, and the
        // finished catalog is enciphered once more with another password.
        records.push_back(
            {{"category", enc("Party")}, {"name", enc(c.name)}, {"zip", enc(std::string(c.name) + ".zip")}});
    }
    tooltest::writeFile(site.path() / "uploads/json/musiccontents.json",
                        CryptoHelper::encipherWithPassword(nlohmann::json{{"MUSIC_CONTENT", records}}.dump(),
                                                           keys.homeContent_json_DecriptPass));
    // Only now, because the catalogs are fetched during the start.
    start(true);
    tap(sheet("Categories/Party"));
    const fs::path audio = fs::path(Const::appDataStorePath) / "00HomeData_Audio";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The new catalog holds nothing but these records, all under "Party", so row i belongs to
        // case i.
        Audio_Data* track = item(list("Party"), static_cast<int>(i));
        ASSERT_EQ(track->audio_name, cases[i].name);
        const auto toastsBefore = platform::Toast::history().size();
        tapIn(track, "DownloadButton");
        // The toast and the row's button need not change in the same frame, so each is waited for.
        ASSERT_TRUE(app.runUntil([&] { return platform::Toast::history().size() > toastsBefore; }));
        EXPECT_EQ(platform::Toast::history().back().text, kSomethingWrong);
        ASSERT_TRUE(app.runUntil([&] { return face(track) == "download"; }));
        EXPECT_FALSE(fs::exists(audio / cases[i].name));
        EXPECT_FALSE(fs::exists(audio / (std::string(cases[i].name) + ".zip")));
        EXPECT_TRUE(leftovers(audio).empty());
    }
}

TEST_F(MusicLibraryTest, PreviewsPlayOneAtATimeAndStopWhenTheSheetCloses) {
    start(true);
    seedInstalled("music_hearts");
    seedInstalled("music_sunset");
    tap(sheet("Categories/Birthday"));
    tap(sheet("Categories/Love"));  // the rows are filled again and find their packages
    Audio_Data* hearts = item(list("Love"), 0);
    Audio_Data* sunset = item(list("Love"), 1);
    ASSERT_EQ(face(hearts), "use");
    ASSERT_EQ(face(sunset), "use");

    tapIn(hearts, "PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return previewSource()->isPlaying(); }));
    EXPECT_EQ(previewSource()->clip()->name(), "music_hearts");
    EXPECT_TRUE(hearts->toggleBtn->isOn);

    // The second replaces the first: one source, one clip, one toggle on.
    const auto first = previewSource()->clip();
    tapIn(sunset, "PreviewToggle");
    // The source may have no clip while the next one loads, hence the check before the name is
    // read.
    ASSERT_TRUE(
        app.runUntil([&] { return previewSource()->clip() && previewSource()->clip()->name() == "music_sunset"; }));
    EXPECT_TRUE(previewSource()->isPlaying());
    EXPECT_EQ(first->samples(), 0);  // the first clip was let go
    EXPECT_TRUE(sunset->toggleBtn->isOn);
    EXPECT_FALSE(hearts->toggleBtn->isOn);

    // A tap on the playing track stops it.
    tapIn(sunset, "PreviewToggle");
    // Stopping needs no wait beyond the frames tap() runs, whereas starting has to wait for the
    // clip to load.
    EXPECT_FALSE(previewSource()->isPlaying());
    EXPECT_FALSE(sunset->toggleBtn->isOn);

    // The editor's music starting stops the preview (its playback signal).
    tapIn(hearts, "PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return previewSource()->isPlaying(); }));
    FetchServerData::SongPaused.raise(false);
    // Checked before another frame runs: the signal stops the sound at once, and the toggle gets
    // two frames to follow.
    EXPECT_FALSE(previewSource()->isPlaying());
    app.engine->run(2);
    EXPECT_FALSE(hearts->toggleBtn->isOn);

    // Leaving the sheet stops the preview.
    tapIn(hearts, "PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return previewSource()->isPlaying(); }));
    tap(sheet("CloseButton"));
    EXPECT_FALSE(find(kSheet)->activeSelf());
    EXPECT_FALSE(previewSource()->isPlaying());
    EXPECT_EQ(previewSource()->clip(), nullptr);
    // Opening the sheet again must not resume the preview, and the toggle must show that it is
    // off.
    find(kSheet)->setActive(true);
    app.engine->run(3);
    EXPECT_FALSE(previewSource()->isPlaying());
    EXPECT_FALSE(hearts->toggleBtn->isOn);
}

TEST_F(MusicLibraryTest, UseHandsACheckedTrackToTheEditorAndRefusesABrokenOne) {
    start(true);
    seedInstalled("music_hearts");
    seedInstalled("music_sunset");
    tap(sheet("Categories/Birthday"));
    tap(sheet("Categories/Love"));
    std::vector<std::pair<std::string, std::string>> chosen;
    // The subscription lasts only as long as this variable. The handler keeps the two paths and
    // ignores the clip and the number passed with them.
    auto link =
        AudioManager::trackChosen.subscribe([&](std::string lyrics, std::string audio, std::shared_ptr<eng::AudioClip>,
                                                float) { chosen.emplace_back(std::move(lyrics), std::move(audio)); });

    Audio_Data* hearts = item(list("Love"), 0);
    tapIn(hearts, "PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return previewSource()->isPlaying(); }));
    tapIn(hearts, "UseButton");
    EXPECT_FALSE(previewSource()->isPlaying());  // "use" ends the preview first
    ASSERT_TRUE(app.runUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen[0].first, (installed("music_hearts") / "music_hearts_lyrics.txt").string());
    EXPECT_EQ(chosen[0].second, (installed("music_hearts") / "music_hearts.mp3").string());

    // Damaged after it was installed: the editor keeps its music, the user hears of it, and the
    // track offers its download again, which brings it back whole.
    const fs::path sunset = installed("music_sunset");
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"lyrics damaged", [&] { tooltest::writeFile(sunset / "music_sunset_lyrics.txt", "damaged"); }},
        {"lyrics gone", [&] { fs::remove(sunset / "music_sunset_lyrics.txt"); }},
        {"music does not decode", [&] { tooltest::writeFile(sunset / "music_sunset.mp3", "not audio"); }},
        {"manifest damaged", [&] { tooltest::writeFile(sunset / "system_log.json", "{"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a whole package, so that exactly one thing is damaged.
        fs::remove_all(sunset);
        seedInstalled("music_sunset");
        // The row was filled while the package was whole and still shows "use", so the damage can
        // only come to light when the button is tapped.
        c.damage();
        const auto toastsBefore = platform::Toast::history().size();
        const auto chosenBefore = chosen.size();
        Audio_Data* track = item(list("Love"), 1);
        tapIn(track, "UseButton");
        ASSERT_TRUE(app.runUntil([&] { return platform::Toast::history().size() > toastsBefore; }));
        EXPECT_EQ(platform::Toast::history().back().text, kSomethingWrong);
        app.engine->run(5);
        EXPECT_EQ(chosen.size(), chosenBefore);
        EXPECT_EQ(face(track), "download");
        // The whole broken folder is removed, not just the damaged file, so the download that
        // follows starts from nothing.
        EXPECT_FALSE(fs::exists(sunset));

        tapIn(track, "DownloadButton");
        ASSERT_TRUE(app.runUntil([&] { return face(track) == "use"; }));
        tapIn(track, "UseButton");
        ASSERT_TRUE(app.runUntil([&] { return chosen.size() > chosenBefore; }));
        EXPECT_EQ(chosen.back().second, (sunset / "music_sunset.mp3").string());
    }
}

}  // namespace

namespace {

// Takes one 48-second track through the trimmer: moving the window, playing it, then cutting it.
// The steps build on each other, as the window left by the last drag is the one played and cut.
TEST_F(MusicLibraryTest, TheTrimmerKeepsAWindowOfThirtySecondsPlaysItAndCutsItSampleForSample) {
    start(true);
    seedInstalled("music_hearts");  // 48 s
    tap(sheet("Categories/Birthday"));
    tap(sheet("Categories/Love"));
    tapIn(item(list("Love"), 0), "PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return previewSource()->isPlaying(); }));
    const auto source = previewSource()->clip();
    // The first drag moves the window's end to 45 s, so the track has to be longer than that.
    ASSERT_GT(source->length(), 45.0f);

    tap(sheet("TrimButton"));
    auto* slider = find(sheet("TrimPanel/Slider"))->getComponent<eng::RangeSlider>();
    EXPECT_FLOAT_EQ(slider->maxValue, source->length());
    EXPECT_FLOAT_EQ(slider->lowValue, 0);
    EXPECT_FLOAT_EQ(slider->highValue, 30);
    // Screen pixels per second of the bar, from where the two handles sit.
    const eng::Vec2 low0 = in->centerOf(sheet("TrimPanel/Slider/LowHandle"));
    const eng::Vec2 high30 = in->centerOf(sheet("TrimPanel/Slider/HighHandle"));
    // The handles stand at 0 and 30 s here, so their distance divided by 30 is the scale. It must
    // be measured before the first drag moves them.
    const float perSecond = (high30.x - low0.x) / 30;
    const auto dragHandle = [&](const char* handle, float seconds) {
        const eng::Vec2 from = in->centerOf(sheet(std::string("TrimPanel/Slider/") + handle));
        in->drag(from, {from.x + seconds * perSecond, from.y});
        app.engine->run(static_cast<int>(eng::InputDriver::framesQueued()) + 2);
    };
    // Each drag starts from the window the last one left. From 0–30, the end moves to 45 and pulls
    // the start to 15; the start moves back to 10 and pulls the end to 40; the start moves on to
    // 14, and as 26 s is under the limit the end stays.
    const struct {
        const char* handle;
        float bySeconds, low, high;
    } drags[] = {
        {"HighHandle", 15, 15, 45},  // the low handle follows
        {"LowHandle", -5, 10, 40},   // and the high one the low
        {"LowHandle", 4, 14, 40},    // a narrower window stays as it is
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(std::string(d.handle) + " by " + std::to_string(d.bySeconds));
        dragHandle(d.handle, d.bySeconds);
        EXPECT_NEAR(slider->lowValue, d.low, 0.2);
        EXPECT_NEAR(slider->highValue, d.high, 0.2);
        // The positions are allowed 0.2 s for the drag in pixels, but the limit of 30 s has no
        // such margin.
        EXPECT_LE(slider->highValue - slider->lowValue, 30.0f);
        // The window's start, end and length, as the handles move.
        const auto shows = [&](const char* name) {
            return find(sheet(std::string("TrimPanel/Window/") + name))->getComponent<eng::Text>()->text;
        };
        EXPECT_EQ(shows("Start"), "Start " + AudioTrimmer::minutesSeconds(slider->lowValue));
        EXPECT_EQ(shows("End"), "End " + AudioTrimmer::minutesSeconds(slider->highValue));
        EXPECT_EQ(shows("Length"), "Length " + AudioTrimmer::minutesSeconds(slider->highValue - slider->lowValue));
    }
    // 75.4 s is one minute and 15 whole seconds, both written with two digits.
    EXPECT_EQ(AudioTrimmer::minutesSeconds(75.4f), "01:15");

    // The window plays from its start.
    tap(sheet("TrimPanel/PlayWindowButton"));
    EXPECT_TRUE(previewSource()->isPlaying());
    EXPECT_NEAR(previewSource()->time(), slider->lowValue, 0.1);
    // It stops at the window's end on the audio clock, and the clip stays to be cut.
    ASSERT_TRUE(app.runUntil([&] { return !previewSource()->isPlaying(); }, 4000));
    ASSERT_EQ(previewSource()->clip(), source);

    // The cut clip holds exactly the window's sample frames.
    const float low = slider->lowValue, high = slider->highValue;
    // samples() counts frames, each with one value per channel, hence the product. The copy is
    // taken before the cut, because a clip that is replaced in the player can lose its samples.
    std::vector<float> original(static_cast<std::size_t>(source->samples() * source->channels()));
    source->getData(original, 0);
    tap(sheet("TrimPanel/CutButton"));
    const auto cut = previewSource()->clip();
    ASSERT_NE(cut, source);
    EXPECT_EQ(cut->name(), source->name() + "-sub");
    const auto rate = static_cast<double>(source->frequency());
    // Start and length are each cut down to whole frames, in double precision. At 44100 Hz a
    // window from 14 to 40 s would start at frame 617400 and hold 1146600 frames. Other rounding
    // here could miss the trimmer's result by a frame.
    const auto first = static_cast<std::int64_t>(rate * low);
    EXPECT_EQ(cut->samples(), static_cast<std::int64_t>((static_cast<double>(high) - low) * rate));
    EXPECT_EQ(cut->channels(), source->channels());
    std::vector<float> window(static_cast<std::size_t>(cut->samples() * cut->channels()));
    cut->getData(window, 0);
    // Exact equality without a tolerance: cutting copies values and must not resample or scale
    // them. The start frame is multiplied by the channels to get a position in the interleaved
    // data.
    EXPECT_TRUE(std::equal(window.begin(), window.end(), original.begin() + first * source->channels()));
    EXPECT_TRUE(previewSource()->isPlaying());
    EXPECT_EQ(find(sheet("TrimPanel/Status"))->getComponent<eng::Text>()->text, "Playing");
    ASSERT_TRUE(app.runUntil([&] { return !previewSource()->isPlaying(); }, 4000));
    app.engine->run(2);
    EXPECT_EQ(find(sheet("TrimPanel/Status"))->getComponent<eng::Text>()->text, "Stop");
    // Playing to the end leaves the cut clip in place, unlike closing the sheet, which clears it.
    EXPECT_EQ(previewSource()->clip(), cut);
}

// The sub-clip arithmetic on its own: frames at the clip's rate, the name, the window kept inside.
TEST(AudioTrimmerSubclip, FramesNameAndWindowEdges) {
    // 25 seconds of two-channel sound at 44100 frames a second.
    std::vector<float> samples(44100 * 2 * 25);
    // A ramp that repeats every 1000 values, so neighbouring values differ and a cut that is a few
    // frames off does not match.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 1000) / 1000.0f;
    const auto clip = eng::AudioClip::fromSamples("song", samples, 2, 44100);
    // 12.5 to 20 s is 7.5 × 44100 = 330750 frames, starting at 12.5 × 44100 = 551250. The second
    // case is the whole clip. In the third the end at 40 s is brought back to the clip's 25 s,
    // which leaves 5 × 44100 = 220500 frames.
    const struct {
        float start, stop;
        std::int64_t frames, first;
    } cases[] = {{12.5f, 20, 330750, 551250}, {0, 25, 1102500, 0}, {20, 40, 220500, 882000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop));
        const auto sub = AudioTrimmer::MakeSubclip(*clip, c.start, c.stop);
        EXPECT_EQ(sub->name(), "song-sub");
        // Has to stop the test on a mismatch, as the buffer below is sized from the expected
        // count.
        ASSERT_EQ(sub->samples(), c.frames);
        std::vector<float> got(static_cast<std::size_t>(c.frames * 2));
        sub->getData(got, 0);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin() + c.first * 2));
    }
}

}  // namespace
