// The name text: a tap on a template's name label opens the name popup (playback stops), the
// typed name shows on the label and is stored; an empty confirm keeps a given name; a template
// without a label says so; closing the editor forgets the name.

#include "editor/EditorTestSupport.h"

#include "editor/VideoEditor.h"
#include "engine/StoredSettings.h"

using namespace editortest;

namespace {

const std::string kPopup = kEditor + "/TextEditPopup";

struct EditorNameTest : EditorTest {
    eng::Text* label() { return controller->currentAssetBundleObject->find("Name")->getComponent<eng::Text>(); }
    // Opens the popup by a tap on the label, types (nothing when empty) and confirms.
    void enterName(const std::string& typed) {
        tap(*label()->gameObject());
        ASSERT_TRUE(shown(kPopup));
        EXPECT_TRUE(shown(kEditor + "/PlayButton"));  // playback stopped
        tap(kPopup + "/Card/InputName");
        if (!typed.empty()) type(typed);
        tap(kPopup + "/Card/OkButton");
        EXPECT_FALSE(shown(kPopup));
        EXPECT_EQ(controller->inputName->text, "");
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

}  // namespace
