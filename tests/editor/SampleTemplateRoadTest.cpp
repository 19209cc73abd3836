// The editor's whole road on a sample template as the content team packs it: the sample site
// packer makes a site with one template from samples/templates, the content server serves it on
// 127.0.0.1, and the app installs it from its home list by a tap, opens it, takes three photos
// from the gallery (one dragged and pinched on the crop screen) and a typed name. The drawn
// editor shows the photos in the slots, the name on the template's label and the first lyric line
// at its time, each read back as pixels in its own rectangle.

#include <nlohmann/json.hpp>

#include "crop/PhotoPick.h"
#include "crop/PhotoTestSupport.h"
#include "editor/AddingText.h"
#include "editor/DrawnFrame.h"
#include "editor/EditorTestSupport.h"
#include "editor/PhotoSelectioButton.h"
#include "engine/render/PngFile.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"
#include "platform/GalleryPicker.h"
#include "themes/LyricalSync.h"
#include "tools/SampleSitePacker.h"
#include "ui/UiTestSupport.h"

using namespace editortest;

namespace {

const std::string kAsset = "golden_wishes";

struct SampleTemplateRoadTest : EditorTest {
    // Packs a site of one sample template, serves it and starts the app online on it.
    void startOnSampleSite() {
        const fs::path sources = fs::path(GLIMMORA_TEST_FIXTURES) / "../../samples/templates";
        const json source{
            {"template_sources", fs::weakly_canonical(sources).string()},
            {"preview", {{"seconds", 2}, {"size", {180, 320}}}},
            {"categories", json::array({{{"name", "Birthday"}, {"icon", "birthday.png"}, {"color", {236, 72, 153}}}})},
            {"tunes",
             json::array({{{"name", "happy_birthday"}, {"melody", "birthday"}, {"bpm", 100}, {"repeats", 1}}})},
            {"templates", json::array({{{"name", "Golden Wishes"},
                                        {"category", "Birthday"},
                                        {"asset", kAsset},
                                        {"source", kAsset},
                                        {"tune", "happy_birthday"},
                                        {"thumb", "png"},
                                        {"color", {250, 204, 21}}}})}};
        const fs::path sourceFile = app.scratch.path() / "site.json";
        tooltest::writeFile(sourceFile, source.dump());
        tools::SampleSitePacker::pack(sourceFile, site.path());
        tooltest::writeFile(site.path() / "index.html", "up");
        templates = {{.asset = kAsset}};

        server = std::make_unique<tools::ContentServer>(tools::ContentServer::Options{site.path(), "127.0.0.1", 0});
        server->start();
        base = server->baseUrl();
        app.start(base, base);
        controller = FetchServerData::_instance.get();
        ASSERT_NE(controller, nullptr);
        eng::UiSystemOptions options;
        options.render = true;
        ui = std::make_unique<eng::UiSystem>(*app.engine, options);
        mixer = std::make_unique<eng::AudioMixer>(*app.engine, eng::AudioMixerOptions{.useDevice = false});
        input = std::make_unique<eng::InputDriver>(app.engine->scene());
        // Online: the catalog chain fills the home list from the server.
        ASSERT_TRUE(app.runUntil([&] {
            return find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll") && item(kAsset);
        })) << "the home list never showed the template";
        find("Canvas/SplashScreen")->setActive(false);
        app.engine->run(2);
    }
    void install() {
        HomeVideo_Data* it = item(kAsset);
        ASSERT_EQ(it->downloadBtn->sprite, it->downloadBtnImg);
        tap(*it->downloadBtn->gameObject());
        ASSERT_TRUE(app.runUntil([&] {
            HomeVideo_Data* now = item(kAsset);
            return now && now->downloadBtn->sprite == now->playBtn &&
                   fs::exists(Const::appDataStorePath + "/magic/" + kAsset);
        })) << "the template never installed";
        app.engine->run(3);
    }
    fs::path photoFile(const std::string& name, phototest::Rgb colour, int width, int height) {
        platform::Image image{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            image.rgba.insert(image.rgba.end(), {colour.r, colour.g, colour.b, 255});
        const fs::path file = app.scratch.path() / "photos" / name;
        const auto bytes = platform::encodePng(image);
        tooltest::writeFile(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }
};

TEST_F(SampleTemplateRoadTest, InstalledFromTheServerThenPhotosNameAndLyrics) {
    startOnSampleSite();
    install();
    open(kAsset);
    eng::Ref<eng::GameObject> placed = controller->currentAssetBundleObject;
    ASSERT_TRUE(placed);
    const phototest::Rgb colours[] = {phototest::kRed, phototest::kGreen, phototest::kBlue};

    pick(0, photoFile("wide.png", colours[0], 1600, 900));
    const eng::Vec2 centre = eng::InputDriver::centerOf(*find(kCrop + "/CropFrame"));
    input->pinch(centre, 150, 300);
    settle();
    app.engine->run(3);
    input->drag(centre, centre + eng::Vec2{-80, 30});
    settle();
    app.engine->run(30);
    EXPECT_GT(find(kCrop + "/CropFrame/ZoomScroll/ImageToZoom")->transform.localScale.x, 1.5f);
    confirmCrop();
    pick(1, photoFile("tall.png", colours[1], 500, 1200));
    confirmCrop();
    pick(2, photoFile("square.png", colours[2], 700, 700));
    confirmCrop();
    EXPECT_EQ(controller->currentAssetBundleObject, placed) << "a crop does not open the template again";

    // The name, typed into the popup that the template's label opens.
    auto* label = placed->getComponent<AddingText>()->text.get();
    ASSERT_NE(label, nullptr);
    tap(*label->gameObject());
    ASSERT_TRUE(shown(kEditor + "/TextEditPopup"));
    tap(kEditor + "/TextEditPopup/Card/InputName");
    type("Ada");
    tap(kEditor + "/TextEditPopup/Card/OkButton");
    EXPECT_EQ(label->text, "Ada");
    tap(kEditor + "/PlayButton");

    // Half a second in, the first line of the song shows in the template's lyric block.
    play(0.5);
    auto* lyrics = placed->getComponent<LyricalSync>();
    ASSERT_TRUE(lyrics && !lyrics->lyricals.empty() && !lyrics->lyricsTxt.empty());
    eng::Text* line = lyrics->lyricsTxt[0].texts.back().get();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, lyrics->lyricals[0].lyrical);
    const uitest::Frame f = frame();

    // Three photos over six slots: 0, 1, 2, 0, 1, 2; the first one drawn in its slot.
    for (int slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        const auto& button = *find(kButtons + std::to_string(slot % 3))->getComponent<PhotoSelectioButton>();
        ASSERT_TRUE(button.selectedPhoto->texture);
        EXPECT_EQ(controller->selectImgsList.at(slot).selectedImgs.at(0)->texture, button.selectedPhoto->texture);
    }
    const eng::GameObject& shownPhoto = *find(kLayer + "/Mask0/Photo0");
    const eng::Color red{colours[0].r / 255.0f, colours[0].g / 255.0f, colours[0].b / 255.0f, 1};
    EXPECT_GT(pixelsOf(f, shownPhoto, red, 8), 2000) << "the first photo is drawn";
    // The typed name and the lyric line, each in its text colour inside its own rectangle.
    EXPECT_GT(pixelsOf(f, *label->gameObject(), label->color, 24), 60) << "the name is drawn";
    EXPECT_GT(pixelsOf(f, *line->gameObject(), line->color, 24), 60) << "the first lyric line is drawn";
    if (::testing::Test::HasFailure()) keepFrame(f, "sample_road.png");
}

}  // namespace
