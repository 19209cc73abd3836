// The name text: a tap on a template's name label opens the name popup (playback stops), the
// typed name shows on the label and is stored; an empty confirm keeps a given name; Cancel keeps
// the name as it was; a template without a label says so; closing the editor forgets the name.
// A slip in the gallery (cancelling before the first photo) asks before the editor closes, and
// "No" keeps the typed name and the chosen music.

#include "editor/EditorTestSupport.h"

#include "editor/VideoEditor.h"
#include "engine/StoredSettings.h"
#include "music/AudioManager.h"
#include "platform/NativeDialog.h"
#include "platform/ZipExtractor.h"
#include "tools/SampleMusicPacker.h"

using namespace editortest;

namespace {

const std::string kPopup = kEditor + "/TextEditPopup";

struct EditorNameTest : EditorTest {
    eng::Text* label() { return controller->currentAssetBundleObject->find("Name")->getComponent<eng::Text>(); }
    // Opens the popup by a tap on the label, types (nothing when empty) and taps the button.
    void enterName(const std::string& typed, const std::string& button = "OkButton") {
        tap(*label()->gameObject());
        ASSERT_TRUE(shown(kPopup));
        EXPECT_TRUE(shown(kEditor + "/PlayButton"));  // playback stopped
        EXPECT_EQ(controller->inputName->text, "") << "the popup opens empty";
        tap(kPopup + "/Card/InputName");
        if (!typed.empty()) type(typed);
        tap(kPopup + "/Card/" + button);
        EXPECT_FALSE(shown(kPopup));
    }
};

TEST_F(EditorNameTest, TheTypedNameShowsOnTheLabelUntilTheEditorCloses) {
    startWith({{.asset = "named"}, {.asset = "plain", .nameLabel = false}});
    open("named");
    EXPECT_EQ(label()->text, "Name");

    struct Row {
        const char* typed;
        const char* shown;
    };
    // An empty confirm before any name shows "Name"; a name keeps its spaces; an empty confirm
    // after it keeps it.
    for (const Row row : {Row{"", "Name"}, Row{"  Ada ", "  Ada "}, Row{"", "  Ada "}}) {
        SCOPED_TRACE(std::string("typed '") + row.typed + "'");
        enterName(row.typed);
        EXPECT_EQ(label()->text, row.shown);
        EXPECT_EQ(eng::StoredSettings::getString("EnterName"), row.shown);
    }

    // Cancel leaves the name as it was, and what was typed is not applied by a later confirm.
    enterName("Bob", "CancelButton");
    EXPECT_EQ(label()->text, "  Ada ");
    enterName("");
    EXPECT_EQ(label()->text, "  Ada ");
    EXPECT_EQ(eng::StoredSettings::getString("EnterName"), "  Ada ");

    // Leaving the editor forgets the name: the next template shows "Name" again.
    leaveByBackButton();
    EXPECT_EQ(eng::StoredSettings::getString("EnterName"), "Name");
    open("named");
    EXPECT_EQ(label()->text, "Name");
    leaveByBackButton();

    // The name control on a template without a label: a toast, and nothing else changes.
    open("plain");
    tap(kEditor + "/TopBar/NameButton");
    EXPECT_FALSE(shown(kPopup));
    EXPECT_FALSE(shown(kEditor + "/PlayButton"));
    ASSERT_FALSE(platform::Toast::history().empty());
    EXPECT_EQ(platform::Toast::history().back().text, VideoEditor::kNoNameLabel);
}

// Cancelling the gallery before the first photo asks the leave-editor question: "No" keeps the
// editor with its name and the music chosen from the library, "Yes" closes it.
TEST_F(EditorNameTest, CancellingTheFirstPickAsksAndNoKeepsTheNameAndTheMusic) {
    // The music library cached by an earlier run, with "Paper Hearts" installed.
    tooltest::ScratchDir musicSite;
    tools::SampleMusicPacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "small_music.json", musicSite.path());
    fs::create_directories(app.dataRoot / "00TestData");
    for (const char* name : {"musiccategory.json", "musiccontents.json"})
        fs::copy_file(musicSite.path() / "uploads/json" / name, app.dataRoot / "00TestData" / name);
    const fs::path track = app.dataRoot / "00HomeData_Audio/music_hearts";
    fs::create_directories(track);
    platform::ZipExtractor::extract(musicSite.path() / "uploads/music/music_contents/music_hearts.zip", track);
    startWith({{.asset = "named"}});
    ASSERT_TRUE(app.runUntil([] { return AudioManager::_instance && AudioManager::_instance->isBuilt(); }));
    open("named");

    // The user's picks: a track from the music sheet, then a name.
    find("Canvas/ChangeAudioObject")->setActive(true);
    settle();
    // The sheet opens on the app's own category; the track is a love song.
    tap("Canvas/ChangeAudioObject/Sheet/Categories/Love");
    settle();
    auto* list = find("Canvas/ChangeAudioObject/Sheet/CatScrollParent/Love_ContentScroll");
    eng::GameObject* row = list->getComponent<eng::RecyclingListView>()->viewForRow(0);
    ASSERT_NE(row, nullptr);
    tap(*row->find("UseButton"));
    ASSERT_TRUE(app.runUntil([&] {
        return controller->videoAudioClip && controller->videoAudioClip->name() == "music_hearts" &&
               !shown("Canvas/ChangeAudioObject");
    }));
    enterName("Ada");
    const auto music = controller->videoAudioClip;
    const auto samples = music->samples();

    auto cancelFirstPick = [&] {
        platform::GalleryPicker::install(std::make_unique<platform::ScriptedPicker>(std::vector<fs::path>{}));
        tap(kButtons + "0");
        ASSERT_TRUE(app.runUntil([] { return !PhotoPick::busy(); }));
        settle();
        EXPECT_FALSE(shown(kCrop));
        ASSERT_TRUE(shown("Canvas/Dialog/Panel")) << "no question before the editor closes";
        EXPECT_EQ(platform::NativeDialog::history().back().title, "Confirm Back?");
        EXPECT_EQ(platform::NativeDialog::history().back().buttons, (std::vector<std::string>{"Yes", "No"}));
        EXPECT_TRUE(shown(kEditor)) << "the editor stays while the question is open";
    };

    cancelFirstPick();
    tap("Canvas/Dialog/Panel/Card/Buttons/Button1");  // "No"
    EXPECT_FALSE(shown("Canvas/Dialog/Panel"));
    ASSERT_TRUE(shown(kEditor));
    ASSERT_TRUE(controller->currentAssetBundleObject);
    EXPECT_EQ(label()->text, "Ada");
    EXPECT_EQ(eng::StoredSettings::getString("EnterName"), "Ada");
    EXPECT_EQ(controller->videoAudioClip, music);
    EXPECT_EQ(controller->video_audioSource->clip(), music);
    EXPECT_EQ(music->samples(), samples) << "the chosen music was let go";
    EXPECT_EQ(controller->photoSelectionSetRaw.size(), 6u);

    // The gallery answers again after "No": the picked photo goes to the crop screen.
    const fs::path photo = app.dataRoot / "photos" / "p.png";
    tooltest::writeFile(photo, packagetest::solidPng(64, 64, 200, 40, 40));
    pick(0, photo);
    EXPECT_EQ(label()->text, "Ada");
}

// "Yes" on the same question closes the editor.
TEST_F(EditorNameTest, YesOnTheQuestionAfterACancelledFirstPickClosesTheEditor) {
    startWith({{.asset = "named"}});
    open("named");
    platform::GalleryPicker::install(std::make_unique<platform::ScriptedPicker>(std::vector<fs::path>{}));
    tap(kButtons + "0");
    ASSERT_TRUE(app.runUntil([] { return !PhotoPick::busy(); }));
    settle();
    ASSERT_TRUE(shown("Canvas/Dialog/Panel"));
    tap("Canvas/Dialog/Panel/Card/Buttons/Button0");  // "Yes"
    EXPECT_FALSE(shown(kEditor));
    EXPECT_TRUE(shown("Canvas/MainScreen"));
    EXPECT_FALSE(controller->currentAssetBundleObject);
}

}  // namespace
