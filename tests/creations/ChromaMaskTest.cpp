// The chroma-key mask read back pixel by pixel over a blue backdrop: colours near the key go,
// others stay, the soft edge shows both; and a video made by the app's recorder, handed to the
// mask by the bridge while it plays, shows the backdrop through its green and keeps its red.

#include <gtest/gtest.h>

#include "creations/ChromaMaskVideoBridge.h"
#include "creations/CreationsComponents.h"
#include "creations/CreationsTestSupport.h"
#include "engine/ui/ChromaKeyMask.h"
#include "engine/ui/RawImage.h"
#include "ui/UiTestSupport.h"

using namespace uitest;

namespace {

const Rgba kBackdrop{0, 0, 255, 255};

struct KeyScene : UiScene {
    KeyScene() : UiScene(true) {
        registerCreationsComponents();
        load(canvasWith(R"([
            {"name": "Backdrop", "components": [{"type": "RectTransform"}, {"type": "Image", "color": [0, 0, 1, 1]}]},
            {"name": "Keyed", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                 "sizeDelta": [180, 320]},
                {"type": "RawImage"}, {"type": "ChromaKeyMask"}]},
            {"name": "Video", "components": [{"type": "RectTransform"}, {"type": "MediaPlayer"}]}])"));
    }
    eng::ChromaKeyMask& mask() { return get<eng::ChromaKeyMask>("Canvas/Keyed"); }
};

std::shared_ptr<eng::Texture2D> solid(Rgba c) {
    std::vector<std::uint8_t> px(8 * 8 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(c[i % 4]);
    return std::make_shared<eng::Texture2D>(8, 8, std::move(px), "solid");
}

void expectColor(const Rgba& got, const Rgba& want, const std::string& what, int tolerance) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

TEST(ChromaKeyMask, KeysOutColoursNearTheKeyAndKeepTheRest) {
    KeyScene s;
    struct Case {
        const char* what;
        Rgba input, shown;
    };
    for (const Case& c :
         {Case{"the key itself", {0, 255, 0, 255}, kBackdrop},
          Case{"a green close to the key", {20, 235, 30, 255}, kBackdrop},
          Case{"red", {255, 0, 0, 255}, {255, 0, 0, 255}}, Case{"white", {255, 255, 255, 255}, {255, 255, 255, 255}},
          Case{"a skin tone", {224, 172, 105, 255}, {224, 172, 105, 255}},
          Case{"blue", {0, 0, 255, 255}, {0, 0, 255, 255}}}) {
        s.mask().setSourceTexture(solid(c.input));
        expectColor(s.frame().at(90, 160), c.shown, c.what, 3);
    }
    // On the soft edge a point is half there, and loses the key's green cast.
    s.mask().setSourceTexture(solid({57, 198, 57, 255}));
    const Rgba edge = s.frame().at(90, 160);
    EXPECT_GT(edge[2], 120);  // the backdrop shows through
    EXPECT_LT(edge[2], 230);
    EXPECT_LT(edge[1], 198 / 2);  // less green than half the input would give

    // Another key colour keys that colour instead.
    s.mask().keyColor = {1, 0, 0, 1};
    s.mask().setSourceTexture(solid({255, 0, 0, 255}));
    expectColor(s.frame().at(90, 160), kBackdrop, "red keyed by a red key", 3);
}

TEST(ChromaMaskVideoBridge, APlayingVideosGreenShowsTheBackdropAndItsRedStays) {
    // A green screen with a red square in the middle, recorded by the app's recorder.
    const auto video =
        creationstest::recordVideo("green-screen.mp4", 1.0, [](std::vector<std::uint8_t>& rgba, int, int) {
            for (int y = 0; y < creationstest::kVideoHeight; ++y)
                for (int x = 0; x < creationstest::kVideoWidth; ++x) {
                    const bool square = std::abs(x - 90) < 40 && std::abs(y - 160) < 40;
                    std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * creationstest::kVideoWidth + x) * 4];
                    p[0] = square ? 255 : 0;
                    p[1] = square ? 0 : 255;
                    p[2] = 0;
                    p[3] = 255;
                }
        });
    KeyScene s;
    auto& player = s.get<eng::MediaPlayer>("Canvas/Video");
    auto* bridge = s.object("Canvas/Keyed").addComponent<ChromaMaskVideoBridge>();
    bridge->mask = eng::Ref<eng::ChromaKeyMask>(&s.mask());
    bridge->videoPlayer = eng::Ref<eng::MediaPlayer>(&player);
    bridge->setEnabled(false);
    bridge->setEnabled(true);  // listens from here, as when the scene enables it
    player.openMediaPath(video.string(), true);
    for (int i = 0; i < 3000 && !(player.texture() && player.currentTimeMs() > 100); ++i) {
        s.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(player.texture());
    EXPECT_EQ(bridge->handedOver(), player.texture());
    EXPECT_EQ(s.mask().sourceTexture(), player.texture());
    const Frame f = s.frame();
    expectColor(f.at(90, 160), {255, 0, 0, 255}, "the red square", 12);
    for (auto [x, y] : {std::pair{10, 10}, std::pair{170, 300}, std::pair{20, 160}})
        expectColor(f.at(x, y), kBackdrop, "the green around it", 6);
}

}  // namespace
