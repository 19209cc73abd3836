// The editor's whole road through the real scene, by taps, picks and the crop screen's gestures:
// a template opened from the home list, three photos picked from the scripted gallery (one of
// them dragged and pinched on the crop screen), a name typed; the drawn editor shows the photos
// in the slots, the name on the label and the first lyric line at its time. Also the controls
// that lead off the road: back on the crop screen, the music button, a video player inside the
// editor.

#include "creations/MediaPlayerControler.h"
#include "crop/PhotoPick.h"
#include "crop/PhotoTestSupport.h"
#include "editor/DrawnFrame.h"
#include "editor/EditorTestSupport.h"
#include "editor/PhotoSelectioButton.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "platform/GalleryPicker.h"
#include "ui/UiTestSupport.h"

using namespace editortest;

namespace {

struct EditorRoadTest : EditorTest {
    fs::path photoFile(const std::string& name, phototest::Rgb colour, int width, int height) {
        platform::Image image{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            image.rgba.insert(image.rgba.end(), {colour.r, colour.g, colour.b, 255});
        const fs::path file = app.dataRoot / "photos" / name;
        const auto bytes = platform::encodePng(image);
        tooltest::writeFile(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }
    void startRendering() {
        startWith({{.asset = "road"}});
        startDrawing();
        open("road");
    }
    std::shared_ptr<eng::Texture2D> buttonPhoto(int i) {
        return find(kButtons + std::to_string(i))->getComponent<PhotoSelectioButton>()->selectedPhoto->texture;
    }
};

bool near(uitest::Rgba got, phototest::Rgb want) {
    return std::abs(got[0] - want.r) <= 6 && std::abs(got[1] - want.g) <= 6 && std::abs(got[2] - want.b) <= 6;
}

TEST_F(EditorRoadTest, PhotosNameAndLyricsByTapsAndPicks) {
    startRendering();
    eng::Ref<eng::GameObject> placed = controller->currentAssetBundleObject;
    const phototest::Rgb colours[] = {phototest::kRed, phototest::kGreen, phototest::kBlue};

    // The first photo is dragged and pinched inside the crop frame before it is confirmed.
    pick(0, photoFile("wide.png", colours[0], 1600, 900));
    const std::string picture = kCrop + "/CropFrame/ZoomScroll/ImageToZoom";
    const eng::Vec2 sizeBefore = eng::RectTransform::of(find(picture))->size();
    const eng::Vec2 centre = eng::InputDriver::centerOf(*find(kCrop + "/CropFrame"));
    input->pinch(centre, 150, 300);
    settle();
    app.engine->run(3);
    input->drag(centre, centre + eng::Vec2{-80, 30});
    settle();
    app.engine->run(30);
    const auto* zoomed = find(picture);
    EXPECT_GT(zoomed->transform.localScale.x, 1.5f) << "the pinch zoomed in";
    EXPECT_FLOAT_EQ(zoomed->transform.localScale.x, zoomed->transform.localScale.y) << "never stretched";
    EXPECT_EQ(eng::RectTransform::of(find(picture))->size(), sizeBefore);
    EXPECT_EQ(placed->find("Lyrics")->transform.localScale, (eng::Vec3{1, 1, 1}))
        << "the crop screen's pinch reached the template's lyrics under it";
    confirmCrop();
    pick(1, photoFile("tall.png", colours[1], 500, 1200));
    confirmCrop();

    // A crop confirmed while the template plays starts playback again from the beginning, on the
    // same placed template.
    play(3);
    pick(2, photoFile("square.png", colours[2], 700, 700));
    confirmCrop();
    EXPECT_EQ(controller->currentAssetBundleObject, placed);
    EXPECT_EQ(find(kEditor + "/TemplateAnchor/Stage/Template")->childCount(), 1u);
    EXPECT_TRUE(controller->video_audioSource->isPlaying());
    EXPECT_LT(controller->video_audioSource->time(), 0.2f);

    // Three photos over six slots: 0, 1, 2, 0, 1, 2, each cut to its slot's shape.
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        auto& slot = *controller->selectImgsList.at(s).selectedImgs.at(0);
        ASSERT_TRUE(slot.texture);
        EXPECT_EQ(slot.texture, buttonPhoto(s % 3));
        const eng::Vec2 shape = eng::RectTransform::of(slot.gameObject())->size();
        const float shownAspect = (slot.uvRect.width * static_cast<float>(slot.texture->width())) /
                                  (slot.uvRect.height * static_cast<float>(slot.texture->height()));
        EXPECT_NEAR(shownAspect, shape.x / shape.y, 0.01f);
    }

    // The name, typed into the popup the label opens.
    eng::Text* label = placed->find("Name")->getComponent<eng::Text>();
    tap(*label->gameObject());
    ASSERT_TRUE(shown(kEditor + "/TextEditPopup"));
    tap(kEditor + "/TextEditPopup/Card/InputName");
    type("Ada");
    tap(kEditor + "/TextEditPopup/Card/OkButton");
    EXPECT_EQ(label->text, "Ada");
    tap(kEditor + "/PlayButton");

    // One second in: the first lyric line shows, the first slot's photo is drawn.
    play(1);
    eng::GameObject* line = placed->find("Lyrics/Line0");
    EXPECT_EQ(line->getComponent<eng::Text>()->text, "one");
    EXPECT_FLOAT_EQ(line->getComponent<eng::CanvasGroup>()->alpha, 1);
    EXPECT_TRUE(label->gameObject()->activeInHierarchy());
    const uitest::Frame f = frame();
    const auto c = eng::RectTransform::of(find(kLayer + "/Mask0/Photo0"))->worldCorners();
    const uitest::Rgba mid = f.at(static_cast<int>((c[0].x + c[2].x) / 2), static_cast<int>((c[0].y + c[2].y) / 2));
    EXPECT_TRUE(near(mid, colours[0])) << mid[0] << "," << mid[1] << "," << mid[2];
    // The name and the lyric line are drawn: their text colour inside their own rectangles.
    EXPECT_GT(pixelsOf(f, *label->gameObject(), label->color, 24), 40) << "the name is drawn";
    EXPECT_GT(pixelsOf(f, *line, line->getComponent<eng::Text>()->color, 24), 40) << "the first lyric line is drawn";
    if (::testing::Test::HasFailure()) keepFrame(f, "editor_road.png");
}

// The lyrics block of a template is scaled by a pinch that comes down on its lines, within 0.25
// to 3 times, and left as it is by a pinch elsewhere in the editor.
TEST_F(EditorRoadTest, APinchOnTheLyricsScalesThem) {
    startWith({{.asset = "road"}});
    open("road");
    eng::GameObject* lyrics = controller->currentAssetBundleObject->find("Lyrics");
    const eng::Vec2 onLine = eng::InputDriver::centerOf(*lyrics->find("Line0"));
    const eng::Vec2 onButtons = eng::InputDriver::centerOf(*find(kButtons + "0"));
    struct Case {
        const char* what;
        eng::Vec2 at;
        float from, to;
        float scale;  // the block's scale after the pinch
    };
    const Case cases[] = {
        {"on the lines, twice as wide", onLine, 100, 200, 2},
        {"on the lines, far wider: at most 3 times", onLine, 50, 400, 3},
        {"on the lines, narrower: at least a quarter", onLine, 200, 20, 0.25f},
        {"on the photo buttons", onButtons, 100, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lyrics->transform.localScale = {1, 1, 1};
        input->pinch(c.at, c.from, c.to);
        settle();
        EXPECT_NEAR(lyrics->transform.localScale.x, c.scale, 1e-3);
        EXPECT_FLOAT_EQ(lyrics->transform.localScale.y, lyrics->transform.localScale.x);
    }
}

// Back on the crop screen over a placed template returns to the editor; the button keeps what it
// had (nothing here) and the picked picture goes.
TEST_F(EditorRoadTest, BackOnTheCropScreenReturnsToTheEditor) {
    startWith({{.asset = "road"}});
    open("road");
    pick(0, photoFile("p.png", phototest::kRed, 400, 400));
    input->pressBack();
    settle();
    app.engine->run(5);
    EXPECT_FALSE(shown(kCrop));
    EXPECT_TRUE(shown(kEditor));
    EXPECT_FALSE(shown("Canvas/MainScreen"));
    EXPECT_FALSE(buttonPhoto(0));
    EXPECT_FALSE(find(kCrop + "/CropFrame/ZoomScroll/ImageToZoom")->getComponent<eng::RawImage>()->texture);
    EXPECT_TRUE(platform::NativeDialog::history().empty()) << "no leave-editor question";
}

// The editor's music button opens the music sheet over the editor.
TEST_F(EditorRoadTest, TheMusicButtonOpensTheMusicSheet) {
    startWith({{.asset = "road"}});
    open("road");
    ASSERT_FALSE(shown("Canvas/ChangeAudioObject"));
    tap(kEditor + "/TopBar/MusicButton");
    EXPECT_TRUE(shown("Canvas/ChangeAudioObject"));
    EXPECT_TRUE(shown(kEditor));
}

// A video player placed in the open editor takes the template's animator and clip, and its
// start and end drive the editor's playback through the controller.
TEST_F(EditorRoadTest, AVideoPlayerInTheEditorDrivesItsPlayback) {
    startWith({{.asset = "road"}});
    open("road");
    eng::GameObject* holder = app.engine->scene().createObject("VideoLink", find(kEditor));
    auto* link = holder->addComponent<MediaPlayerControler>();
    app.engine->runFrame();
    EXPECT_EQ(link->videoAnimator, controller->videoAnimator);
    EXPECT_EQ(link->m_ClipName, "Main");
    ASSERT_TRUE(MediaPlayerControler::editor.isStartRecord);
    EXPECT_FALSE(MediaPlayerControler::editor.isStartRecord());
    MediaPlayerControler::editor.stopAllVideoActivity();
    EXPECT_FALSE(controller->video_audioSource->isPlaying());
    EXPECT_TRUE(shown(kEditor + "/PlayButton"));
    link->playVideo();
    EXPECT_TRUE(controller->video_audioSource->isPlaying());
    EXPECT_FALSE(shown(kEditor + "/PlayButton"));
}

}  // namespace
