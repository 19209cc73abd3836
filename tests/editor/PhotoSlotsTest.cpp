// The photo buttons and slots through the real scene: picks by taps on the buttons, crops by the
// confirm button, removals by the delete controls; the gallery answers from a script.

#include <gtest/gtest.h>
#include <zlib.h>

#include "crop/PhotoEditorHarness.h"
#include "editor/PhotoSlots.h"

namespace {

using namespace phototest;

class PhotoSlotsTest : public ::testing::Test {
protected:
    PhotoEditor app;
    void SetUp() override { app.open(); }
    // Adds n photos through buttons 0 .. n-1.
    void addPhotos(int n) {
        for (int i = 0; i < n; ++i)
            app.addPhoto(i, app.photoFile("p" + std::to_string(i) + ".png", quadrants(300, 300)));
    }
    std::vector<std::shared_ptr<eng::Texture2D>> buttonTextures() {
        std::vector<std::shared_ptr<eng::Texture2D>> out;
        for (int i = 0; i < 6; ++i) out.push_back(app.buttonPhoto(i).texture);
        return out;
    }
    // Which button's photo each slot shows (-1: none of them).
    std::vector<int> slotOrder() {
        const auto buttons = buttonTextures();
        std::vector<int> out;
        for (int s = 0; s < 6; ++s) {
            const auto t = app.slotTexture(s);
            const auto it = std::find(buttons.begin(), buttons.end(), t);
            out.push_back(t && it != buttons.end() ? static_cast<int>(it - buttons.begin()) : -1);
        }
        return out;
    }
    bool deleteShown(int i) { return app.shown(app.button(i) + "/DeleteButton"); }
};

// n photos over six slots: slot i shows photo i mod n.
TEST_F(PhotoSlotsTest, PhotosAreSpreadOverTheSlotsInTurn) {
    const std::vector<std::vector<int>> expected{
        {0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1}, {0, 1, 2, 0, 1, 2},
        {0, 1, 2, 3, 0, 1}, {0, 1, 2, 3, 4, 0}, {0, 1, 2, 3, 4, 5},
    };
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        app.addPhoto(n - 1, app.photoFile("p.png", quadrants(200, 200)));
        EXPECT_EQ(slotOrder(), expected[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(app.main().seletecPhotoImage.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(deleteShown(i), i < n) << i;
    }
}

// A tap on a button past the photos fills the first empty one.
TEST_F(PhotoSlotsTest, AnEmptyButtonFillsTheFirstEmptyOne) {
    addPhotos(2);
    app.addPhoto(5, app.photoFile("third.png", quadrants(300, 300)));
    EXPECT_TRUE(app.buttonPhoto(2).texture);
    EXPECT_FALSE(app.buttonPhoto(5).texture);
    EXPECT_EQ(slotOrder(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

// Replacing photo 1 of three keeps its place; its old texture is destroyed at once.
TEST_F(PhotoSlotsTest, AReplacedPhotoKeepsItsPlace) {
    addPhotos(3);
    const auto old = app.buttonPhoto(1).texture;
    app.addPhoto(1, app.photoFile("new.png", quadrants(300, 300)));
    EXPECT_NE(app.buttonPhoto(1).texture, old);
    EXPECT_TRUE(old->isDestroyed());
    EXPECT_EQ(app.main().seletecPhotoImage.size(), 3u);
    EXPECT_EQ(slotOrder(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

// Removing photo 0 of three closes the buttons up; removing the only photo is refused.
TEST_F(PhotoSlotsTest, RemovingAPhotoClosesTheButtonsUp) {
    addPhotos(3);
    const auto before = buttonTextures();
    app.tap(app.button(0) + "/DeleteButton");
    EXPECT_TRUE(before[0]->isDestroyed());
    EXPECT_EQ(app.buttonPhoto(0).texture, before[1]);
    EXPECT_EQ(app.buttonPhoto(1).texture, before[2]);
    EXPECT_FALSE(app.buttonPhoto(2).texture);
    EXPECT_EQ(app.buttonPhoto(2).color.a, 0.0f);
    EXPECT_FALSE(deleteShown(2));
    EXPECT_EQ(slotOrder(), (std::vector<int>{0, 1, 0, 1, 0, 1}));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(app.main().seletecPhotoImage[i].get(), &app.buttonPhoto(i));

    app.tap(app.button(1) + "/DeleteButton");
    EXPECT_EQ(slotOrder(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    const auto last = app.buttonPhoto(0).texture;
    app.tap(app.button(0) + "/DeleteButton");
    EXPECT_EQ(platform::Toast::history().back().text, PhotoSlots::kDeleteRefusedToast);
    EXPECT_EQ(app.buttonPhoto(0).texture, last);
    EXPECT_FALSE(last->isDestroyed());
    EXPECT_EQ(slotOrder(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// Files that are not photos are refused with a toast and change nothing; a phone photo whose
// EXIF tag says "turn a quarter clockwise" reaches the crop screen upright.
TEST_F(PhotoSlotsTest, BadFilesAreRefusedAndRotatedPhotosComeUpright) {
    addPhotos(1);
    const auto before = buttonTextures();
    const auto jpeg = jpegWithOrientation(quadrants(64, 48), 6);
    write(app.photos / "notes.jpg", {'n', 'o', 't', 'e', 's'});
    write(app.photos / "cut.jpg",
          std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
    auto huge = platform::encodePng(quadrants(8, 8));
    huge[18] = 0x4e, huge[19] = 0x20, huge[22] = 0x4e, huge[23] = 0x20;  // 20000 x 20000 declared
    const auto crc = static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    write(app.photos / "huge.png", huge);
    for (const char* name : {"notes.jpg", "cut.jpg", "huge.png"}) {
        SCOPED_TRACE(name);
        const std::size_t toasts = platform::Toast::history().size();
        app.galleryAnswers({app.photos / name});
        app.pickFor(1);
        ASSERT_EQ(platform::Toast::history().size(), toasts + 1);
        EXPECT_EQ(platform::Toast::history().back().text, PhotoPick::kRefusedToast);
        EXPECT_FALSE(app.shown(kCrop));
        EXPECT_EQ(buttonTextures(), before);
    }
    write(app.photos / "phone.jpg", jpeg);
    app.galleryAnswers({app.photos / "phone.jpg"});
    app.pickFor(1);
    ASSERT_TRUE(app.shown(kCrop));
    const auto& upright = *app.picture().texture;
    ASSERT_EQ(upright.width(), 48);
    ASSERT_EQ(upright.height(), 64);
    EXPECT_TRUE(near(&upright.pixels()[(8 * 48 + 8) * 4], kBlue));  // the stored bottom-left is on top
}

// Cancelled picks: with photos picked only the crop screen closes; a busy gallery ignores taps.
TEST_F(PhotoSlotsTest, ACancelledPickChangesNothingAndABusyGalleryIgnoresTaps) {
    addPhotos(1);
    const auto before = buttonTextures();
    app.galleryAnswers({});
    app.pickFor(1);
    EXPECT_FALSE(app.shown(kCrop));
    EXPECT_EQ(buttonTextures(), before);
    EXPECT_TRUE(app.shown("Canvas/VideoEditingScreen"));

    auto waiting = std::make_unique<platform::InAppPicker>();
    platform::InAppPicker& picker = *waiting;
    platform::GalleryPicker::install(std::move(waiting));
    app.tapButton(1);
    const auto first = picker.pending();
    ASSERT_TRUE(first);
    app.tapButton(2);
    EXPECT_EQ(picker.pending(), first);  // no second pick
    first->answer(app.photoFile("late.png", quadrants(200, 200)));
    app.runUntil([] { return !PhotoPick::busy(); });
    EXPECT_TRUE(app.shown(kCrop));
    EXPECT_EQ(app.main().currentPhotoSelectIndex, 1);  // stored before the busy test: past the photos, the first empty
}

}  // namespace

namespace {

using namespace phototest;

// The crop of the 600 x 800 frame is shown on the square button and slots without stretching:
// each shows the centred part of the photo with its own proportions.
TEST(PhotoSlotsLook, APhotoIsNeverStretchedOnItsButtonOrSlots) {
    PhotoEditor app;
    app.open();
    app.addPhoto(0, app.photoFile("p.png", quadrants(900, 1200)));
    const auto& texture = *app.buttonPhoto(0).texture;
    ASSERT_EQ(texture.height() * 3, texture.width() * 4);
    for (eng::RawImage* image : {&app.buttonPhoto(0), app.main().selectImgsList[3].selectedImgs[0].get()}) {
        const eng::Vec2 size = eng::RectTransform::of(image->gameObject())->size();
        const float shown = image->uvRect.width * static_cast<float>(texture.width()) /
                            (image->uvRect.height * static_cast<float>(texture.height()));
        EXPECT_NEAR(shown, size.x / size.y, 1e-3);
        EXPECT_NEAR(image->uvRect.x + image->uvRect.width / 2, 0.5f, 1e-4);  // centred
        EXPECT_NEAR(image->uvRect.y + image->uvRect.height / 2, 0.5f, 1e-4);
    }
}

}  // namespace
