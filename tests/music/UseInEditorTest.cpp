// "Use" from the music sheet while a template is open in the editor: the template plays the new
// track (or the window of it cut in the trim screen) from the beginning with its lyrics, its
// animation and transition stretched to the new length, and the library's preview and the
// editor's music never play at once.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "music/AudioManager.h"
#include "music/Audio_Data.h"
#include "engine/ui/RangeSlider.h"
#include "platform/ZipExtractor.h"
#include "tools/SampleMusicPacker.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSheet = "Canvas/ChangeAudioObject/Sheet/";
constexpr const char* kLove = "Canvas/ChangeAudioObject/Sheet/CatScrollParent/Love_ContentScroll";

struct UseInEditorTest : editortest::EditorTest {
    tooltest::ScratchDir musicSite;

    // The music library cached by an earlier run, with "Paper Hearts" (48 s) installed.
    void seedLibrary() {
        tools::SampleMusicPacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "small_music.json", musicSite.path());
        for (const char* name : {"musiccategory.json", "musiccontents.json"})
            fs::copy_file(musicSite.path() / "uploads/json" / name, app.dataRoot / "00TestData" / name,
                          fs::copy_options::overwrite_existing);
        fs::create_directories(installed());
        platform::ZipExtractor::extract(musicSite.path() / "uploads/music/music_contents/music_hearts.zip",
                                        installed());
    }
    fs::path installed() const { return app.dataRoot / "00HomeData_Audio/music_hearts"; }
    std::string row(int index) {
        auto* view = find(kLove)->getComponent<eng::RecyclingListView>()->viewForRow(index);
        std::string path = view->name;
        for (auto* p = view->parent(); p; p = p->parent()) path = p->name + "/" + path;
        return path;
    }
    eng::AudioSource* preview() { return AudioManager::_instance->_audSourceFromList.get(); }
};

TEST_F(UseInEditorTest, TheOpenTemplatePlaysTheNewTrackWithItsLyricsStretchedToItsLength) {
    fs::create_directories(app.dataRoot / "00TestData");
    seedLibrary();
    startWith({{.asset = "half", .clipSeconds = 30}});
    ASSERT_TRUE(app.runUntil([] { return AudioManager::_instance && AudioManager::_instance->isBuilt(); }));
    open("half");
    ASSERT_FLOAT_EQ(controller->videoAnimator->speed, 0.5f);  // 30 s clip on the 60 s song
    const auto oldClip = controller->videoAudioClip;
    ASSERT_TRUE(controller->video_audioSource->isPlaying());

    // The music sheet over the editor; the track's preview stops the editor's music.
    find("Canvas/ChangeAudioObject")->setActive(true);
    settle();
    tap(std::string(kSheet) + "Categories/Love");
    settle();
    tap(row(0) + "/PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return preview()->isPlaying(); }));
    EXPECT_FALSE(controller->video_audioSource->isPlaying());

    tap(row(0) + "/UseButton");
    ASSERT_TRUE(
        app.runUntil([&] { return controller->videoAudioClip != oldClip && !shown("Canvas/ChangeAudioObject"); }));
    const float song = editortest::musicSeconds(installed() / "music_hearts.mp3");
    ASSERT_GT(song, 45);
    EXPECT_FALSE(preview()->isPlaying());
    EXPECT_EQ(controller->videoAudioClip->name(), "music_hearts");
    EXPECT_FLOAT_EQ(controller->videoAudioClip->length(), song);
    EXPECT_EQ(controller->video_audioSource->clip(), controller->videoAudioClip);
    EXPECT_TRUE(controller->video_audioSource->isPlaying());
    EXPECT_EQ(oldClip->samples(), 0);  // the old music was let go
    EXPECT_EQ(controller->lyrics_path, (installed() / "music_hearts_lyrics.txt").string());
    ASSERT_EQ(controller->_lyrics->lyricals.size(), 12u);  // a line every two of its 24 bars
    EXPECT_EQ(controller->_lyrics->lyricals[0].lyrical, "Paper hearts");
    EXPECT_FLOAT_EQ(controller->videoAnimator->speed, 30 / song);
    EXPECT_TRUE(shown("Canvas/VideoEditingScreen/VideoEditing/BottomBtn"));

    // From the beginning: the new lyrics' first line, the music at the time played.
    play(1);
    auto* object = controller->currentAssetBundleObject.get();
    EXPECT_EQ(object->find("Lyrics/Line0")->getComponent<eng::Text>()->text, "Paper hearts");
    EXPECT_NEAR(controller->video_audioSource->time(), 1, 0.1);

    // The editor's music starting again stops a preview started meanwhile.
    find("Canvas/ChangeAudioObject")->setActive(true);
    settle();
    tap(std::string(kSheet) + "Categories/Love");
    settle();
    tap(row(0) + "/PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return preview()->isPlaying(); }));
    EXPECT_FALSE(controller->video_audioSource->isPlaying());
    tap(std::string(kSheet) + "CloseButton");
    tap("Canvas/VideoEditingScreen/PlayButton");
    EXPECT_TRUE(controller->video_audioSource->isPlaying());
    EXPECT_FALSE(preview()->isPlaying());
}

// A window cut from the track's preview: "Use" gives the editor exactly the window's samples,
// its lyrics start where the window does, and the transition is stretched over the window.
TEST_F(UseInEditorTest, UseAfterCutPlaysTheWindowAndReTimesTheTransition) {
    fs::create_directories(app.dataRoot / "00TestData");
    seedLibrary();
    startWith({{.asset = "half", .clipSeconds = 30}});
    ASSERT_TRUE(app.runUntil([] { return AudioManager::_instance && AudioManager::_instance->isBuilt(); }));
    open("half");
    tap("Canvas/VideoEditingScreen/VideoEditing/BottomBtn/BeatTab");
    tap("Canvas/VideoEditingScreen/VideoEditing/BeatSelection/TransitionList/Slideshow");
    play(2);
    ASSERT_NEAR(controller->GetCurrentAnimationTime(), controller->video_audioSource->time() / 2, 0.1)
        << "the transition spans the 60 s song";

    find("Canvas/ChangeAudioObject")->setActive(true);
    settle();
    tap(std::string(kSheet) + "Categories/Love");
    settle();
    tap(row(0) + "/PreviewToggle");
    ASSERT_TRUE(app.runUntil([&] { return preview()->isPlaying(); }));
    const auto track = preview()->clip();
    std::vector<float> whole(static_cast<std::size_t>(track->samples() * track->channels()));
    track->getData(whole, 0);
    tap(std::string(kSheet) + "TrimButton");
    auto* slider = find(std::string(kSheet) + "TrimPanel/Slider")->getComponent<eng::RangeSlider>();
    slider->setValues(5, 20);
    settle();
    const auto text = [&](const char* name) {
        return find(std::string(kSheet) + "TrimPanel/Window/" + name)->getComponent<eng::Text>()->text;
    };
    EXPECT_EQ(text("Start"), "Start 00:05");
    EXPECT_EQ(text("End"), "End 00:20");
    EXPECT_EQ(text("Length"), "Length 00:15");
    tap(std::string(kSheet) + "TrimPanel/CutButton");
    tap(std::string(kSheet) + "TrimPanel/DoneButton");
    const auto oldClip = controller->videoAudioClip;
    tap(row(0) + "/UseButton");
    ASSERT_TRUE(
        app.runUntil([&] { return controller->videoAudioClip != oldClip && !shown("Canvas/ChangeAudioObject"); }));

    // The window's samples, not the whole track.
    const auto clip = controller->videoAudioClip;
    ASSERT_EQ(clip->samples(), 15 * static_cast<std::int64_t>(track->frequency()));
    std::vector<float> window(static_cast<std::size_t>(clip->samples() * clip->channels()));
    clip->getData(window, 0);
    EXPECT_TRUE(std::equal(window.begin(), window.end(), whole.begin() + 5 * track->frequency() * track->channels()));
    EXPECT_EQ(controller->video_audioSource->clip(), clip);
    // The lines from 5 s on: the first (0 to 4 s) is over, the second (4 to 8 s) has 3 s left.
    ASSERT_EQ(controller->_lyrics->lyricals.size(), 11u);
    EXPECT_EQ(controller->_lyrics->lyricals[0].lyrical, "Every line");
    EXPECT_NEAR(controller->_lyrics->lyricals[0].lyricalTime, 3, 0.01);
    // The 30 s transition now runs at twice the music's time: over the 15 s window.
    EXPECT_FLOAT_EQ(controller->videoAnimator->speed, 2);
    play(3);
    EXPECT_NEAR(controller->GetCurrentAnimationTime(), 2 * controller->video_audioSource->time(), 0.15);
}

}  // namespace
