// Text that has to be read where it is drawn, measured on real headless frames of the app's
// scene: each label's glyph pixels against the pixels right behind them, by the contrast of
// their relative luminances, at least 4.5 : 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "content/CryptoHelper.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/MediaTestSupport.h"
#include "platform/VideoTestSupport.h"
#include "tools/ContentServer.h"
#include "ui/UiTestSupport.h"

using namespace apptest;

namespace {

constexpr const char* kControls = "Canvas/VideoPreviewBG/PreviewCard/VideoFrame/ControlPanel";

// The relative luminance of an sRGB colour of 8-bit channels.
double luminance(const uitest::Rgba& c) {
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

double contrast(const uitest::Rgba& a, const uitest::Rgba& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A preview video that is white in every frame: the brightest picture a time label can sit over.
fs::path whiteVideo() {
    const fs::path file = videotest::scratchDir() / "white.mp4";
    if (!fs::exists(file))
        mediatest::run(
            "ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=white:size=160x284:rate=30:duration=2 "
            "-c:v libx264 -pix_fmt yuv420p " +
            mediatest::quoted(file));
    return file;
}

struct LegibilityCase;

struct Legibility : ::testing::TestWithParam<LegibilityCase> {
    AppHarness app;
    tooltest::ScratchDir site;
    std::unique_ptr<tools::ContentServer> server;
    std::unique_ptr<eng::UiSystem> ui;

    void TearDown() override {
        ui.reset();
        app.stop();
    }
    // Starts offline on a content server (the probe answers "offline" until told otherwise);
    // without a cached home catalog the first run asks for a connection.
    void start(bool cached) {
        tooltest::writeFile(site.path() / "index.html", "up");
        server = std::make_unique<tools::ContentServer>(tools::ContentServer::Options{site.path(), "127.0.0.1", 0});
        server->start();
        if (cached) {
            app.seedHomeCategory();
            seedWhiteTemplate();
        }
        app.start(closedPortUrl(), server->baseUrl());
        at("Canvas/SplashScreen").setActive(false);  // as a scripted run hides it
        eng::UiSystemOptions rendered;
        rendered.render = true;
        ui = std::make_unique<eng::UiSystem>(*app.engine, rendered);
        app.engine->run(2);
    }
    // One template, "White", whose preview video on the server is white in every frame.
    void seedWhiteTemplate() {
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        const nlohmann::json record{{"category", enc("Birthday")},   {"image", enc("")},
                                    {"name", enc("[New] White")},    {"audio", enc("white.zip")},
                                    {"android_asset", enc("white")}, {"android_crc", enc("1")}};
        tooltest::writeFile(
            app.dataRoot / "00HomeData/homecontents.json",
            CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", nlohmann::json::array({record})}}.dump(),
                                               keys.homeContent_json_DecriptPass));
        std::ifstream video(whiteVideo(), std::ios::binary);
        tooltest::writeFile(site.path() / "uploads/previewvideo/home_contents/white",
                            std::string(std::istreambuf_iterator<char>(video), {}));
    }
    eng::GameObject& at(const std::string& path) {
        eng::GameObject* o = app.engine->scene().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    void settle(int extra) {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->run(extra);
    }
    // Taps the drawer's button, then one of its entries.
    void openFromDrawer(const std::string& entry, int frames) {
        eng::InputDriver in(app.engine->scene());
        in.tap("Canvas/MainScreen/TopBar/DrawerButton");
        settle(20);
        in.tap("Canvas/NavDrawer/Panel/PanelLayer/" + entry);
        settle(frames);
    }
    uitest::Frame frame() {
        app.engine->runFrame();
        uitest::Frame f{ui->renderer()->width(), ui->renderer()->height(), {}};
        ui->renderer()->readPixels(f.px);
        return f;
    }

    struct Reading {
        double contrast = 0;  // the lowest over the label's glyph cores
        int glyphPixels = 0;  // how many pixels that is (within 5 % of the largest difference)
    };
    // The frame as drawn, and again with the label's text transparent: where they differ most
    // are the glyphs' fully covered pixels, and the second frame holds what lies behind them.
    Reading read(const std::string& labelPath) {
        auto& label = *at(labelPath).getComponent<eng::Text>();
        const auto corners = at(labelPath).getComponent<eng::RectTransform>()->worldCorners();
        const uitest::Frame drawn = frame();
        const float alpha = label.color.a;
        label.color.a = 0;
        const uitest::Frame behind = frame();
        label.color.a = alpha;
        const auto difference = [&](int x, int y) {
            const auto a = drawn.at(x, y), b = behind.at(x, y);
            return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        };
        const int x0 = std::max(0, static_cast<int>(corners[0].x)),
                  x1 = std::min(drawn.width - 1, static_cast<int>(corners[2].x));
        const int y0 = std::max(0, static_cast<int>(corners[0].y)),
                  y1 = std::min(drawn.height - 1, static_cast<int>(corners[2].y));
        int most = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) most = std::max(most, difference(x, y));
        Reading r{1e9, 0};
        if (most == 0) return {};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (difference(x, y) * 20 >= most * 19) {
                    r.contrast = std::min(r.contrast, contrast(drawn.at(x, y), behind.at(x, y)));
                    ++r.glyphPixels;
                }
        return r;
    }
};

// One screen: how a person reaches it, and the labels read there.
struct LegibilityCase {
    const char* name;  // the test's name
    bool cached;       // a home catalog from an earlier run
    std::function<void(Legibility&)> reach;
    std::vector<std::string> labels;
};

// A case shows as its name in test listings.
void PrintTo(const LegibilityCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LegibilityCase> kScreens{
    {"PreviewTimeLabelsOverAWhiteVideo",
     true,
     [](Legibility& t) {
         Const::probeUrl = t.server->baseUrl();  // online from now on
         eng::InputDriver(t.app.engine->scene())
             .tap(
                 "Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll/Content/RowTemplate 0/LeftItem/"
                 "Thumbnail");
         ASSERT_TRUE(t.app.runUntil([&] {
             return t.at(kControls).activeInHierarchy() && t.at(kControls).getComponent<eng::CanvasGroup>()->alpha >= 1;
         }));
     },
     {std::string(kControls) + "/StartTime", std::string(kControls) + "/EndTime"}},
    {"HomeCategoryButtonAndTagBadge",
     true,
     [](Legibility&) {},
     {"Canvas/MainScreen/CategoryBar/CategoryButtons/Birthday/Label",
      "Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll/Content/RowTemplate 0/LeftItem/Thumbnail/TagBadge/"
      "Text"}},
    {"DrawerHeader",
     true,
     [](Legibility& t) {
         eng::InputDriver(t.app.engine->scene()).tap("Canvas/MainScreen/TopBar/DrawerButton");
         t.settle(20);
     },
     {"Canvas/NavDrawer/Panel/PanelLayer/Header/AppName", "Canvas/NavDrawer/Panel/PanelLayer/Header/VersionText"}},
    {"ToastOnItsCard",
     true,
     [](Legibility& t) {
         t.openFromDrawer("ClearCacheEntry", 3);
         ASSERT_TRUE(t.at("Canvas/Toast/Panel").activeInHierarchy());
     },
     {"Canvas/Toast/Panel/Text"}},
    {"InformationPanelButton",
     true,
     [](Legibility& t) { t.openFromDrawer("HelpEntry", 40); },
     {"Canvas/HelpPanel/Card/CloseButton/Label"}},
    {"SongRequestAndThankYouButtons",
     true,
     [](Legibility& t) {
         t.openFromDrawer("SongRequestEntry", 30);
         const Legibility::Reading send = t.read("Canvas/SongRequestPopup/Form/SendButton/Text");
         EXPECT_GE(send.contrast, 4.5);
         EXPECT_GT(send.glyphPixels, 10);
         eng::InputDriver in(t.app.engine->scene());
         for (const char* field : {"UserName", "UserEmail", "SongName"}) {
             in.tap(std::string("Canvas/SongRequestPopup/Form/") + field);
             in.type("asha@example.org");
         }
         in.tap("Canvas/SongRequestPopup/Form/SendButton");
         t.settle(30);
         ASSERT_TRUE(t.at("Canvas/SongRequestPopup/ThankYouPopup").activeInHierarchy());
     },
     {"Canvas/SongRequestPopup/ThankYouPopup/Card/OkButton/Text"}},
    {"NoConnectionDialogButton",
     false,
     [](Legibility& t) {
         ASSERT_TRUE(t.app.runUntil([&] { return t.at("Canvas/Dialog/Panel").activeInHierarchy(); }));
         t.app.engine->run(20);
     },
     {"Canvas/Dialog/Panel/Card/Buttons/Button0/Label"}},
    {"ExitPopupButtons",
     true,
     [](Legibility& t) {
         eng::InputDriver(t.app.engine->scene()).pressBack();
         t.settle(30);
         ASSERT_TRUE(t.at("Canvas/ExitPopup").activeInHierarchy());
     },
     {"Canvas/ExitPopup/YesButton/Text", "Canvas/ExitPopup/NoButton/Text"}},
};

TEST_P(Legibility, LabelsStandOutFromWhatIsBehindThem) {
    const LegibilityCase& c = GetParam();
    start(c.cached);
    c.reach(*this);
    if (HasFatalFailure()) return;
    for (const std::string& label : c.labels) {
        SCOPED_TRACE(label);
        const Reading r = read(label);
        EXPECT_GT(r.glyphPixels, 10);
        EXPECT_GE(r.contrast, 4.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Legibility, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<LegibilityCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
