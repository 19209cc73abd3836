// What the music sheet shows, judged on its drawn frames (the app's real scene against the
// content server on 127.0.0.1): it opens on the app's own category, a tagged title shows its
// tag as a badge beside the rest of the title, the row of the track in use is marked, and a
// search that finds nothing says so.

#include <gtest/gtest.h>

#include "app/AppHarness.h"
#include "engine/media/AudioMixer.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "music/AudioManager.h"
#include "music/Audio_Data.h"
#include "platform/ZipExtractor.h"
#include "tools/ContentServer.h"
#include "tools/SampleMusicPacker.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kSheet = "Canvas/ChangeAudioObject/Sheet/";

int sum(const uitest::Rgba& c) { return c[0] + c[1] + c[2]; }
int difference(const uitest::Rgba& a, const uitest::Rgba& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

struct TrackListLooksTest : ::testing::Test {
    apptest::AppHarness app;
    tooltest::ScratchDir site;
    std::unique_ptr<tools::ContentServer> server;
    std::unique_ptr<eng::UiSystem> ui;
    std::unique_ptr<eng::AudioMixer> mixer;
    std::unique_ptr<eng::InputDriver> in;

    void SetUp() override {
        tools::SampleMusicPacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "small_music.json", site.path());
        tooltest::writeFile(site.path() / "index.html", "up");
        tooltest::writeFile(site.path() / "uploads/json/homecategory.json",
                            R"({"HOME_CATEGORY": [{"name": "Birthday", "image": ""}]})");
        server = std::make_unique<tools::ContentServer>(tools::ContentServer::Options{site.path(), "127.0.0.1", 0});
        server->start();
        // "Balloon Ride" was installed by an earlier run.
        const fs::path installed = app.dataRoot / "00HomeData_Audio/music_balloon";
        fs::create_directories(installed);
        platform::ZipExtractor::extract(site.path() / "uploads/music/music_contents/music_balloon.zip", installed);

        app.seedHomeCategory();
        app.start(server->baseUrl(), server->baseUrl());
        eng::UiSystemOptions drawn;
        drawn.render = true;
        ui = std::make_unique<eng::UiSystem>(*app.engine, drawn);
        mixer = std::make_unique<eng::AudioMixer>(*app.engine, eng::AudioMixerOptions{.useDevice = false});
        in = std::make_unique<eng::InputDriver>(app.engine->scene());
        ASSERT_TRUE(app.runUntil([] { return AudioManager::_instance && AudioManager::_instance->isBuilt(); }));
        find("Canvas/SplashScreen")->setActive(false);
        find("Canvas/ChangeAudioObject")->setActive(true);
        app.engine->run(3);
    }
    void TearDown() override {
        in.reset();
        ui.reset();
        mixer.reset();
        app.stop();
    }
    eng::GameObject* find(const std::string& path) { return app.engine->scene().find(path); }
    eng::GameObject& at(const std::string& path) {
        eng::GameObject* o = find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    void settle(int extra = 2) {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->run(extra);
    }
    Audio_Data& row(const std::string& list, int index) {
        auto* view = at(kSheet + list).getComponent<eng::RecyclingListView>()->viewForRow(index);
        if (!view) throw std::runtime_error("no row " + std::to_string(index));
        return *view->getComponent<Audio_Data>();
    }
    uitest::Rgba drawnAt(const eng::GameObject& object, float fx, float fy) {
        return uitest::drawnAt(*app.engine, *ui, object, fx, fy);
    }
    int textPixels(eng::Text& text) { return uitest::drawnTextPixels(*app.engine, *ui, text); }
};

TEST_F(TrackListLooksTest, TheSheetShowsItsCategoryTagsTrackInUseAndAnEmptySearch) {
    const std::string birthday = "CatScrollParent/Birthday_ContentScroll";
    // It opens on the app's own category: its button drawn in the accent, the others not.
    ASSERT_TRUE(at(kSheet + birthday).activeInHierarchy());
    EXPECT_FALSE(at(kSheet + "CatScrollParent/Love_ContentScroll").activeInHierarchy());
    const uitest::Rgba on = drawnAt(at(kSheet + "Categories/Birthday"), 0.5f, 0.12f);
    const uitest::Rgba off = drawnAt(at(kSheet + "Categories/Love"), 0.5f, 0.12f);
    EXPECT_GT(on[0] - on[2], 80) << "accent red over blue";
    EXPECT_GT(difference(on, off), 150);

    // "[New] Balloon Ride": the title without its tag, and the tag on a drawn badge.
    Audio_Data& tagged = row(birthday, 0);
    ASSERT_EQ(tagged.audio_name, "[New] Balloon Ride");
    EXPECT_EQ(tagged.audio_name_txt->text, "Balloon Ride");
    EXPECT_GT(textPixels(*tagged.audio_name_txt), 100);
    ASSERT_TRUE(tagged.tagBadge->activeInHierarchy());
    EXPECT_EQ(tagged.tagBadgeText->text, "New");
    EXPECT_GT(textPixels(*tagged.tagBadgeText), 30);
    const uitest::Rgba badge = drawnAt(*tagged.tagBadge, 0.06f, 0.5f);
    EXPECT_GT(badge[0] - badge[2], 60) << "the badge's accent";
    // An untagged title has no badge: the row's own background there.
    Audio_Data& plain = row(birthday, 1);
    EXPECT_EQ(plain.audio_name_txt->text, "Cake Time");
    EXPECT_FALSE(plain.tagBadge->activeSelf());
    EXPECT_LT(sum(drawnAt(*plain.tagBadge, 0.06f, 0.5f)), 250);

    // "Use" on the installed track marks its row, and only its row.
    const auto background = [&](Audio_Data& r) { return drawnAt(*r.gameObject(), 0.98f, 0.5f); };
    const uitest::Rgba before = background(tagged);
    EXPECT_LT(difference(before, background(plain)), 12);
    std::string path = tagged.gameObject()->name;
    for (auto* p = tagged.gameObject()->parent(); p; p = p->parent()) path = p->name + "/" + path;
    in->tap(path + "/UseButton");
    ASSERT_TRUE(app.runUntil([] { return !AudioManager::_instance->trackInUse().empty(); }));
    app.engine->run(2);
    EXPECT_EQ(AudioManager::_instance->trackInUse(), "music_balloon.zip");
    EXPECT_GT(difference(background(tagged), before), 20);
    EXPECT_LT(difference(background(plain), before), 12);

    // A search that finds nothing says so; one that finds something does not.
    in->tap(kSheet + "SearchBar/SearchInput");
    in->type("zzz");
    settle();
    auto& none = *at(kSheet + "SearchScrollParent/NoResults").getComponent<eng::Text>();
    ASSERT_TRUE(none.gameObject()->activeInHierarchy());
    EXPECT_GT(textPixels(none), 100);
    for (int i = 0; i < 3; ++i) in->key(eng::Key::Backspace);
    in->type("Cake");
    settle();
    EXPECT_FALSE(none.gameObject()->activeInHierarchy());
}

}  // namespace
