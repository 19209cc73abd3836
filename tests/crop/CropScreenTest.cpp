// The crop screen through the real scene: a photo button's tap opens the gallery, the picture is
// fitted to the crop frame, pinches and drags move it, the confirm button stores the framed part
// of the screen as a PNG and hands it to the button.

#include <gtest/gtest.h>

#include "crop/PanZoom.h"
#include "crop/PhotoEditorHarness.h"
#include "engine/ui/ScrollRect.h"

namespace {

using namespace phototest;

class CropScreenTest : public ::testing::Test {
protected:
    PhotoEditor app;
    void SetUp() override { app.open(); }
    eng::RectTransform& frame() { return *eng::RectTransform::of(app.scene().find(kCrop + "/CropFrame")); }
    platform::Image storedCrop() {
        const auto files = app.cropFiles();
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? platform::Image{} : platform::decodeImageFile(files.back());
    }
};

const std::uint8_t* at(const platform::Image& image, int x, int y) {
    return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// A 600 x 600 frame gives a 600 x 600 PNG of what the frame shows, whatever the picture's own
// size: a 1500 x 1500 picture fitted to the frame shows its four quadrants, and neither the frame's
// border nor the dark mask around it is in the capture.
TEST_F(CropScreenTest, ASquareFrameGivesAPngOfThatSizeOfTheFramedPicture) {
    frame().setSizeDelta({600, 600});
    app.addPhoto(0, app.photoFile("big.png", quadrants(1500, 1500)));
    const platform::Image crop = storedCrop();
    ASSERT_EQ(crop.width, 600);
    ASSERT_EQ(crop.height, 600);
    for (auto [x, y, colour] : {std::tuple{150, 150, kRed},
                                {450, 150, kGreen},
                                {150, 450, kBlue},
                                {450, 450, kWhite},
                                {1, 1, kRed},
                                {598, 1, kGreen},
                                {1, 598, kBlue},
                                {598, 598, kWhite}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_TRUE(near(at(crop, x, y), colour));
    }
    // Handed over: the button and every slot show the crop; the crop screen is gone and its mask
    // is back for the next time.
    EXPECT_FALSE(app.shown(kCrop));
    EXPECT_TRUE(app.scene().find(kCrop + "/MaskAround")->activeSelf());
    ASSERT_TRUE(app.buttonPhoto(0).texture);
    EXPECT_EQ(app.buttonPhoto(0).texture->width(), 600);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(app.slotTexture(i), app.buttonPhoto(0).texture);
}

// The picture keeps its aspect on the crop screen and covers the frame: its height is the frame's
// and its width follows, or, for a picture narrower than the frame, its width is the frame's and
// its height follows (no empty bars beside it in the crop).
TEST_F(CropScreenTest, APickedPictureIsNeverStretched) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1800, 600}, Case{300, 900}, Case{4000, 3000}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        app.galleryAnswers({app.photoFile("p.png", quadrants(c.width, c.height))});
        app.pickFor(0);
        ASSERT_TRUE(app.shown(kCrop));
        const eng::Vec2 size = eng::RectTransform::of(app.picture().gameObject())->size();
        const eng::Vec2 box = frame().size();
        const bool narrower = c.width * box.y < c.height * box.x;
        EXPECT_FLOAT_EQ(narrower ? size.x : size.y, narrower ? box.x : box.y);
        EXPECT_GE(size.x, box.x - 1e-3f);
        EXPECT_GE(size.y, box.y - 1e-3f);
        EXPECT_NEAR(size.x / size.y, static_cast<float>(c.width) / static_cast<float>(c.height), 1e-4);
        app.tap(kCropBack);
        EXPECT_FALSE(app.shown(kCrop));
    }
}

// A pinch scales the picture by the fingers' distance; one left smaller than 1 snaps back when the
// fingers lift, a larger one stays. While two fingers are down, the scroll view does not pan.
TEST_F(CropScreenTest, PinchZoomSnapsBackBelowOneAndKeepsLargerScales) {
    app.galleryAnswers({app.photoFile("p.png", quadrants(900, 900))});
    app.pickFor(0);
    ASSERT_TRUE(app.shown(kCrop));
    auto* scroll = app.scene().find(kCrop + "/CropFrame/ZoomScroll")->getComponent<eng::ScrollRect>();
    const eng::Vec2 centre = eng::InputDriver::centerOf(*app.scene().find(kCrop + "/CropFrame"));
    for (auto [scale, kept] : {std::pair{0.5f, 1.0f}, {3.0f, 3.0f}, {0.5f, 1.5f}}) {
        SCOPED_TRACE(scale);
        eng::InputDriver in(app.scene());
        in.pinch(centre, 200, 200 * scale);
        app.engine->run(3);
        EXPECT_FALSE(scroll->enabled());  // fingers down: no panning
        app.settle();
        EXPECT_NEAR(app.picture().gameObject()->transform.localScale.x, kept, 1e-3);
        EXPECT_TRUE(scroll->enabled());
    }
}

// A drag pans the picture inside the frame: dragged far to the left, a wide picture stops at its
// right edge, and the crop holds that edge (green over white).
TEST_F(CropScreenTest, ADragPansThePictureAndTheCropFollows) {
    frame().setSizeDelta({600, 600});
    app.galleryAnswers({app.photoFile("wide.png", quadrants(1800, 600))});
    app.pickFor(0);
    const eng::Vec2 centre = eng::InputDriver::centerOf(*app.scene().find(kCrop + "/CropFrame"));
    eng::InputDriver(app.scene()).drag(centre, centre + eng::Vec2{-1400, 0}, 10);
    app.settle();
    app.engine->run(90);  // the scroll view settles against its edge
    app.confirm();
    const platform::Image crop = storedCrop();
    ASSERT_EQ(crop.width, 600);
    for (int x : {10, 300, 590}) {
        EXPECT_TRUE(near(at(crop, x, 100), kGreen)) << x;
        EXPECT_TRUE(near(at(crop, x, 500), kWhite)) << x;
    }
}

// Each confirmed crop is its own file; earlier ones stay. A crop that cannot be written leaves the
// button as it was, keeps the crop screen open and says so.
TEST_F(CropScreenTest, CropsAreKeptAndAFailedWriteLeavesTheButton) {
    app.addPhoto(0, app.photoFile("a.png", quadrants(400, 400)));
    app.addPhoto(1, app.photoFile("b.png", quadrants(400, 400)));
    ASSERT_EQ(app.cropFiles().size(), 2u);
    for (const auto& f : app.cropFiles()) EXPECT_TRUE(f.filename().string().starts_with("Crop_")) << f;

    const auto before = app.buttonPhoto(0).texture;
    fs::remove_all(SR_RenderCamera::cropFolder());
    tooltest::writeFile(fs::path(SR_RenderCamera::cropFolder()).parent_path(), "a file where the folder goes");
    app.galleryAnswers({app.photoFile("c.png", quadrants(400, 400))});
    app.pickFor(0);
    app.confirm();
    EXPECT_EQ(platform::Toast::history().back().text, SR_RenderCamera::kSaveFailedToast);
    EXPECT_EQ(app.buttonPhoto(0).texture, before);
    EXPECT_TRUE(app.shown(kCrop));
    EXPECT_EQ(app.main().seletecPhotoImage.size(), 2u);
}

}  // namespace
