// The app's own picker, where the desktop has no file chooser, through the real scene: a photo
// button's tap lists the pictures folder's images; a tap on a row picks it, the close button
// cancels (before the first photo, with the leave-editor question).

#include <gtest/gtest.h>

#include "crop/PhotoEditorHarness.h"

namespace {

using namespace phototest;

const std::string kPanel = "Canvas/GalleryPicker/Panel";

TEST(GalleryScreen, ListsThePicturesFolderAndPicksTheTappedRow) {
    PhotoEditor app;
    app.open();
    app.photoFile("../pictures/b_wide.png", quadrants(900, 300));
    app.photoFile("../pictures/a_tall.png", quadrants(300, 900));
    tooltest::writeFile(app.pictures / "notes.txt", "not offered");
    platform::GalleryPicker::install(std::make_unique<platform::InAppPicker>());

    app.tapButton(0);
    app.engine->run(3);
    ASSERT_TRUE(app.shown(kPanel));
    EXPECT_TRUE(app.shown(kPanel + "/List/Content/0"));
    EXPECT_TRUE(app.shown(kPanel + "/List/Content/1"));
    EXPECT_FALSE(app.scene().find(kPanel + "/List/Content/2"));
    EXPECT_EQ(app.scene().find(kPanel + "/List/Content/1/Name")->getComponent<eng::Text>()->text, "b_wide.png");
    auto& thumb = *app.scene().find(kPanel + "/List/Content/1/Thumb")->getComponent<eng::RawImage>();
    app.runUntil([&] { return thumb.texture != nullptr; });
    EXPECT_NEAR(thumb.uvRect.width, 1.0f / 3, 1e-3);  // the square thumbnail of a 3:1 picture, not squeezed
    EXPECT_NEAR(thumb.uvRect.x, 1.0f / 3, 1e-3);

    app.tap(kPanel + "/List/Content/1");
    app.runUntil([] { return !PhotoPick::busy(); });
    app.engine->run(1);
    EXPECT_FALSE(app.shown(kPanel));
    ASSERT_TRUE(app.shown(kCrop));
    EXPECT_EQ(app.picture().texture->width(), 900);

    // Cancelled with the close button before any photo was placed: the leave-editor question,
    // and "Yes" closes the editor.
    app.tap(kCropBack);
    app.tapButton(0);
    app.engine->run(3);
    ASSERT_TRUE(app.shown(kPanel));
    app.tap(kPanel + "/TopBar/CloseButton");
    app.runUntil([] { return !PhotoPick::busy(); });
    app.engine->run(2);
    EXPECT_FALSE(app.shown(kPanel));
    EXPECT_FALSE(app.shown(kCrop));
    ASSERT_TRUE(app.shown("Canvas/Dialog/Panel"));
    EXPECT_TRUE(app.shown("Canvas/VideoEditingScreen"));
    app.tap("Canvas/Dialog/Panel/Card/Buttons/Button0");  // "Yes"
    EXPECT_FALSE(app.shown("Canvas/VideoEditingScreen"));
    EXPECT_TRUE(app.main().photoSelectionSetRaw.empty());
}

}  // namespace
