// The editor's photo buttons on the desktop's own file chooser: the app's chooser chain finds the
// desktop portal on the session bus (here a portal of our own on a private bus), a tap on a
// photo button asks it for an image, and its answer decides: a picked file opens on the crop
// screen, upright and whole; a cancelled pick leaves the crop screen shut.

#include "crop/PhotoPick.h"
#include "crop/PhotoTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "engine/ui/RawImage.h"
#include "platform/FakePortal.h"
#include "platform/GalleryPicker.h"

using namespace editortest;

namespace {

struct DesktopGalleryTest : EditorTest {};

TEST_F(DesktopGalleryTest, PhotoButtonsAskThePortalsChooser) {
    portaltest::PrivateBus bus;
    startWith({{.asset = "portal"}});
    // The crop is captured from the drawn frame.
    startDrawing();
    open("portal");
    // A photo with a space in its name, as the chooser's URI escapes it.
    platform::Image photo{300, 200, {}};
    for (int i = 0; i < 300 * 200; ++i) photo.rgba.insert(photo.rgba.end(), {200, 40, 40, 255});
    const fs::path file = app.pictures / "My Photo.png";
    const auto bytes = platform::encodePng(photo);
    tooltest::writeFile(file, std::string(bytes.begin(), bytes.end()));

    std::optional<portaltest::FakePortal> portal;
    portal.emplace(bus, portaltest::FakePortal::Reply{0, {"file://" + app.pictures.string() + "/My%20Photo.png"}});
    auto chooser = platform::GalleryPicker::desktopChooser();
    ASSERT_TRUE(chooser);
    ASSERT_EQ(chooser->name(), "portal");
    platform::GalleryPicker::install(std::move(chooser));
    auto* picture = find(kCrop + "/CropFrame/ZoomScroll/ImageToZoom")->getComponent<eng::RawImage>();

    // Picked: the file opens on the crop screen, whole; confirmed, it fills the first button.
    {
        tap(kButtons + "0");
        ASSERT_TRUE(app.runUntil([&] { return shown(kCrop); }));
        ASSERT_EQ(portal->calls().size(), 1u);
        EXPECT_EQ(portal->calls()[0].title, PhotoPick::kTitle);
        ASSERT_TRUE(picture->texture);
        EXPECT_EQ(picture->texture->width(), 300);
        EXPECT_EQ(picture->texture->height(), 200);
        tap(kCrop + "/TopBar/ConfirmButton");
        ASSERT_TRUE(app.runUntil([&] { return !shown(kCrop); }));
    }
    ASSERT_EQ(controller->seletecPhotoImage.size(), 1u);

    // Cancelled in the chooser: the crop screen stays shut and the editor keeps its photo.
    {
        portal.reset();
        portal.emplace(bus, portaltest::FakePortal::Reply{1, {}});
        tap(kButtons + "1");
        ASSERT_TRUE(app.runUntil([&] { return !portal->calls().empty() && !PhotoPick::busy(); }));
        app.engine->run(3);
        EXPECT_FALSE(shown(kCrop));
        EXPECT_TRUE(shown("Canvas/VideoEditingScreen"));
        EXPECT_EQ(controller->seletecPhotoImage.size(), 1u);
    }
    // The picker goes before the bus it talks on.
    platform::GalleryPicker::install(nullptr);
    portal.reset();
}

}  // namespace
