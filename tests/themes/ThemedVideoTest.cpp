// A magic theme applied by taps, then the video saved from the editor as a user does: frames of
// the MP4 show the theme as the editor drew it at the same moments of the music (the theme's
// overlay colour beside the photo, its bar reddening with its clip, the photo), read from the
// decoded frames and from the editor's own frames within the encoder's tolerance.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"
#include "platform/Toast.h"
#include "recording/RecordingTestSupport.h"

namespace {

using namespace editortest;

const std::string kPanel = kEditor + "/VideoEditing";

struct ThemedVideoTest : EditorTest {
    // Points of the stage, 0..1 from its lower-left corner, and what each shows.
    struct Point {
        const char* what;
        float u, v;
    };
    static constexpr Point kPoints[] = {
        {"overlay", 0.03f, 0.5f}, {"bar", 0.5f, 20.0f / 1280}, {"photo", 0.5f, 0.55f}, {"overlay top", 0.5f, 0.97f}};
    static constexpr double kTimes[] = {0.5, 1.5, 2.5};
    int screenWidth = 720, screenHeight = 1280;

    std::array<int, 3> editorPixel(const Point& p) {
        const uitest::Frame f = lastFrame();
        const auto corners = eng::RectTransform::of(find(kEditor + "/TemplateAnchor/Stage"))->worldCorners();
        const float x = corners[0].x + (corners[2].x - corners[0].x) * p.u;
        const float y = corners[0].y + (corners[2].y - corners[0].y) * p.v;
        const auto c = f.at(static_cast<int>(x), static_cast<int>(y));
        return {c[0], c[1], c[2]};
    }
    // The stage's corners on the screen while the recording runs: the video is that screen.
    std::array<eng::Vec2, 4> recorded{};
    std::array<int, 3> videoPixel(const std::vector<std::uint8_t>& rgb, const Point& p) const {
        const float x = recorded[0].x + (recorded[2].x - recorded[0].x) * p.u;
        const float y = recorded[0].y + (recorded[2].y - recorded[0].y) * p.v;
        const int col = static_cast<int>(x * 720 / static_cast<float>(screenWidth));
        const int row = static_cast<int>((1 - y / static_cast<float>(screenHeight)) * 1280);
        const std::size_t i = (static_cast<std::size_t>(row) * 720 + static_cast<std::size_t>(col)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

TEST_F(ThemedVideoTest, TheSavedVideoShowsTheThemeAsTheEditorDrewIt) {
    song = site.path() / "short.mp3";
    mediatest::makeToneMp3(song, 440, 3, 44100, 2);
    // The template has no overlay colours (the overlay stays black); the theme's are magenta.
    startWith({{.asset = "tpl"}});
    const eng::Color magenta{1, 0, 1, 1};
    const TestTemplate theme{
        .asset = "m_magenta", .clipSeconds = 20, .beatColors = std::vector<eng::Color>{magenta}, .restColor = magenta};
    packagetest::writeZip(app.dataRoot / "magic" / theme.asset, templatePackage(theme));
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccategory.json",
                        json{{"MAGIC_CATEGORY", json::array({json{{"name", "Birthday"}, {"image", "b.png"}}})}}.dump());
    tooltest::writeFile(app.dataRoot / "MagicEffects/magiccontents.json",
                        json{{"MAGIC_CONTENT", json::array({json{{"magic_cat_name", "Birthday"},
                                                                 {"magic_thumbnail", ""},
                                                                 {"android_velto_asset", theme.asset},
                                                                 {"android_velto_crc", "1"}}})}}
                            .dump());
    ui.reset();
    ui = std::make_unique<eng::UiSystem>(*app.engine);
    open("tpl");
    tap(kPanel + "/BottomBtn/MagicTab");
    tap(kPanel + "/MagicSelection/ThemeList/ThemeSelection/Categories/Birthday");
    tap(kPanel + "/MagicSelection/ThemeList/ThemeLists/Birthday_ContentScroll/Content/" + theme.asset);
    ASSERT_TRUE(app.runUntil([&] {
        auto* anchor = find(kEditor + "/TemplateAnchor/Stage/Template");
        return anchor->childCount() == 1 && anchor->child(0)->name == theme.asset && controller->videoAnimator &&
               controller->video_audioSource->isPlaying();
    }));

    // The editor's frames at known moments of the music, as it plays from its start once the
    // overlay has eased to the theme's colour.
    play(2.5);
    controller->playMusicPlayer();
    std::vector<std::vector<std::array<int, 3>>> drawn;
    for (const double t : kTimes) {
        while (controller->video_audioSource->time() + 1e-6 < t) app.engine->runFrame();
        std::vector<std::array<int, 3>> row;
        for (const Point& p : kPoints) row.push_back(editorPixel(p));
        drawn.push_back(row);
    }

    tap(kEditor + "/TopBar/SaveButton");
    tap(kEditor + "/SaveVideoPopup/Card/SaveButton");
    // The stage moves into the render view while the recording runs.
    ASSERT_TRUE(app.runUntil([&] { return find("Canvas/VideoRendering/RenderView/TemplateAnchor/Stage"); }));
    app.engine->runFrame();
    recorded = eng::RectTransform::of(find("Canvas/VideoRendering/RenderView/TemplateAnchor/Stage"))->worldCorners();
    screenWidth = ui->renderer()->width();
    screenHeight = ui->renderer()->height();
    ASSERT_TRUE(app.runUntil(
        [&] {
            return !platform::Toast::history().empty() &&
                   platform::Toast::history().back().text == "Your Video is Stored on Gallery.";
        },
        20000));
    std::vector<fs::path> videos;
    for (const auto& e : fs::directory_iterator(app.pictures / "Glimmora Video Maker")) videos.push_back(e.path());
    ASSERT_EQ(videos.size(), 1u);

    for (std::size_t i = 0; i < std::size(kTimes); ++i) {
        const auto rgb = rectest::frameAt(videos[0], kTimes[i], 720, 1280);
        ASSERT_EQ(rgb.size(), 720u * 1280 * 3);
        for (std::size_t k = 0; k < std::size(kPoints); ++k) {
            SCOPED_TRACE(std::string(kPoints[k].what) + " at " + std::to_string(kTimes[i]) + " s");
            const auto video = videoPixel(rgb, kPoints[k]);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(video[c], drawn[i][k][c], 14) << "channel " << c;
        }
        // The theme's own look: its magenta overlay at half strength over the dark stage and over
        // its bar, whose red rises with the music.
        const auto overlay = videoPixel(rgb, kPoints[0]);
        EXPECT_GT(overlay[0], 120);
        EXPECT_LT(overlay[1], 25);
        EXPECT_GT(overlay[2], 120);
        EXPECT_NEAR(videoPixel(rgb, kPoints[1])[0], (255 * kTimes[i] / 3 + 255) / 2, 20);
    }
}

}  // namespace
