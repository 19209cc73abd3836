// The back key in the editor on an opened template: the leave-editor question, answered by taps on
// its buttons in the scene. "No" keeps the editor, its photo buttons and its playback going (they
// go on while the question is open); "Yes" closes the editor, and the next template opens with
// six empty photo buttons.

#include "editor/EditorTestSupport.h"

#include "editor/VideoEditor.h"
#include "engine/StoredSettings.h"
#include "platform/NativeDialog.h"

using namespace editortest;

namespace {

struct LeaveEditorTest : EditorTest {
    void back() {
        input->pressBack();
        settle();
    }
    std::string dialogButton(int i) { return "Canvas/Dialog/Panel/Card/Buttons/Button" + std::to_string(i); }
};

TEST_F(LeaveEditorTest, NoKeepsTheEditorPlayingYesClosesIt) {
    startWith({{.asset = "first"}, {.asset = "second"}});
    open("first");
    const std::vector<eng::Ref<eng::GameObject>> buttons = controller->photoSelectionSetRaw;
    ASSERT_EQ(buttons.size(), 6u);

    back();
    ASSERT_TRUE(shown("Canvas/Dialog/Panel"));
    ASSERT_EQ(platform::NativeDialog::history().back().title, "Confirm Back?");
    const float before = controller->video_audioSource->time();
    play(1);
    EXPECT_GT(controller->video_audioSource->time(), before + 0.9);  // playback goes on behind it
    tap(dialogButton(1));                                            // "No"
    EXPECT_FALSE(shown("Canvas/Dialog/Panel"));
    EXPECT_TRUE(shown("Canvas/VideoEditingScreen"));
    EXPECT_TRUE(controller->video_audioSource->isPlaying());
    EXPECT_EQ(controller->photoSelectionSetRaw, buttons);

    back();
    tap(dialogButton(0));  // "Yes"
    EXPECT_TRUE(shown("Canvas/MainScreen"));
    EXPECT_FALSE(shown("Canvas/VideoEditingScreen"));
    EXPECT_FALSE(controller->currentAssetBundleObject);
    for (auto& b : buttons) EXPECT_FALSE(b);
    EXPECT_EQ(eng::StoredSettings::getString("EnterName"), "Name");

    open("second");
    ASSERT_EQ(controller->photoSelectionSetRaw.size(), 6u);
    EXPECT_TRUE(controller->seletecPhotoImage.empty());  // no photo carried over
}

// The editor's on-screen back button asks the same question as the back key.
TEST_F(LeaveEditorTest, TheBackButtonAsksBeforeLeaving) {
    startWith({{.asset = "first"}});
    open("first");
    tap("Canvas/VideoEditingScreen/TopBar/BackButton");
    ASSERT_TRUE(shown("Canvas/Dialog/Panel"));
    EXPECT_EQ(platform::NativeDialog::history().back().title, "Confirm Back?");
    EXPECT_TRUE(shown("Canvas/VideoEditingScreen"));
    EXPECT_TRUE(controller->currentAssetBundleObject);
    tap(dialogButton(1));  // "No"
    EXPECT_TRUE(shown("Canvas/VideoEditingScreen"));
    EXPECT_TRUE(controller->video_audioSource->isPlaying());
}

}  // namespace
