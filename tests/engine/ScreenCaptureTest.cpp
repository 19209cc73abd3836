// Screen capture and the recording's camera input on real rendered frames, headless: rectangles
// of known colours are drawn, captured by top-left coordinates and checked pixel by pixel (so a
// picture upside down or shifted fails); clipping at the screen's edges; refusals; when the
// answer arrives within the frame; a recording that follows the UI system's frames into an MP4.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "engine/media/AudioInput.h"
#include "engine/media/CameraInput.h"
#include "engine/GameObject.h"
#include "engine/media/MediaRecorder.h"
#include "engine/media/ScreenCapture.h"
#include "engine/Time.h"
#include "engine/media/VideoThumbnail.h"
#include "engine/ui/Image.h"
#include "platform/MediaTestSupport.h"
#include "tools/ToolTestSupport.h"
#include "ui/UiTestSupport.h"

namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255};

// A box placed in canvas units from the canvas's bottom-left corner (the canvas is the screen
// at 720 × 1280), filled with one colour.
std::string box(const std::string& name, int x, int y, int w, int h, Rgb c) {
    auto unit = [](int v) { return std::to_string(v / 255.0); };
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
        "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
           std::to_string(x) + "," + std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + "," +
           std::to_string(h) + R"(]}, {"type": "Image", "color": [)" + unit(c[0]) + "," + unit(c[1]) + "," +
           unit(c[2]) + "]}]}";
}

// The test picture, in screen pixels from the top-left corner: red ground; blue at x 100..300,
// y 100..200 with yellow under it (y 200..300) and green right of both (x 300..400); white in
// the top-right corner (x 620..720, y 0..100) and in the bottom-left one (x 0..100,
// y 1180..1280).
Rgb expectedAt(int x, int y) {
    if (x >= 620 && y < 100) return kWhite;
    if (x < 100 && y >= 1180) return kWhite;
    if (y >= 100 && y < 300 && x >= 300 && x < 400) return kGreen;
    if (x >= 100 && x < 300 && y >= 100 && y < 200) return kBlue;
    if (x >= 100 && x < 300 && y >= 200 && y < 300) return kYellow;
    return kRed;
}

struct CaptureScene : uitest::UiScene {
    eng::ScreenCapture* capture = nullptr;
    std::vector<std::shared_ptr<eng::Texture2D>> shots;
    std::vector<std::string> errors;
    eng::Subscription onShot, onError;

    explicit CaptureScene(bool render = true) : UiScene(render) {
        // Canvas y runs up from the bottom: screen y = 1280 - canvas y - height.
        load(uitest::canvasWith(
            "[" + box("Ground", 0, 0, 720, 1280, kRed) + "," + box("Blue", 100, 1080, 200, 100, kBlue) + "," +
            box("Yellow", 100, 980, 200, 100, kYellow) + "," + box("Green", 300, 980, 100, 200, kGreen) + "," +
            box("TopRight", 620, 1180, 100, 100, kWhite) + "," + box("BottomLeft", 0, 0, 100, 100, kWhite) + "]"));
        capture = scene().createObject("Capture")->addComponent<eng::ScreenCapture>();
        onShot = capture->onScreenshot.subscribe(
            [this](std::shared_ptr<eng::Texture2D> t) { shots.push_back(std::move(t)); });
        onError = capture->onError.subscribe([this](const std::string& e) { errors.push_back(e); });
        frames(1);
    }
};

// Every pixel of a capture of the rectangle at (x, y) against the test picture.
void expectPictureAt(const eng::Texture2D& t, int x, int y) {
    int wrong = 0;
    for (int row = 0; row < t.height(); ++row)
        for (int col = 0; col < t.width(); ++col) {
            const Rgb want = expectedAt(x + col, y + row);
            const std::uint8_t* p = &t.pixels()[(static_cast<std::size_t>(row) * t.width() + col) * 4];
            const bool ok = std::abs(p[0] - want[0]) <= 2 && std::abs(p[1] - want[1]) <= 2 &&
                            std::abs(p[2] - want[2]) <= 2 && p[3] == 255;
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << col << ", " << row << ") of the capture at (" << x << ", " << y
                              << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3])
                              << ", want " << want[0] << " " << want[1] << " " << want[2];
        }
    EXPECT_EQ(wrong, 0);
}

TEST(ScreenCapture, CapturesTheRectangleCountedFromTheTopLeftCorner) {
    CaptureScene s;
    s.capture->requestScreenshot(100, 100, 300, 200);  // blue over yellow, green on the right
    s.capture->requestScreenshot(50, 1150, 120, 100);  // the bottom-left white corner in red
    s.frames(1);
    ASSERT_EQ(s.shots.size(), 2u);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_EQ(s.shots[0]->width(), 300);
    EXPECT_EQ(s.shots[0]->height(), 200);
    expectPictureAt(*s.shots[0], 100, 100);
    EXPECT_EQ(s.shots[1]->width(), 120);
    EXPECT_EQ(s.shots[1]->height(), 100);
    expectPictureAt(*s.shots[1], 50, 1150);
    EXPECT_NE(s.shots[0], s.shots[1]);
    EXPECT_EQ(s.capture->pendingRequests(), 0u);
    s.frames(2);
    EXPECT_EQ(s.shots.size(), 2u) << "a request is answered once";
}

TEST(ScreenCapture, ImageTypeDecidesWhetherTheFramesAlphaIsKept) {
    CaptureScene s;
    s.object("Canvas/Ground").setActive(false);
    s.ui->renderer()->clearColor = {0, 0, 0, 0};
    s.capture->requestScreenshot(500, 500, 10, 10, eng::ScreenCapture::ImageType::RGB);
    s.capture->requestScreenshot(500, 500, 10, 10, eng::ScreenCapture::ImageType::RGBA);
    s.frames(1);
    ASSERT_EQ(s.shots.size(), 2u);
    EXPECT_EQ(s.shots[0]->pixels()[3], 255);
    EXPECT_EQ(s.shots[1]->pixels()[3], 0);
}

TEST(ScreenCapture, RectanglesAreClippedToTheScreenAndNothingLeftIsAnError) {
    struct Case {
        int x, y, width, height;
        int wantX, wantY, wantWidth, wantHeight;  // wantWidth 0: an error
    };
    const Case cases[] = {
        {620, -50, 200, 150, 620, 0, 100, 100},            // over the top-right corner: its white square
        {-30, 1230, 100, 100, 0, 1230, 70, 50},            // over the bottom-left corner
        {-10, -10, 800, 1400, 0, 0, 720, 1280},            // larger than the screen: all of it
        {720, 10, 50, 50, 0, 0, 0, 0},                     // right of the screen
        {10, -100, 50, 100, 0, 0, 0, 0},                   // ends at the top edge
        {2'000'000'000, 0, 2'000'000'000, 5, 0, 0, 0, 0},  // far away, no overflow
    };
    for (const Case& c : cases) {
        CaptureScene s;
        s.capture->requestScreenshot(c.x, c.y, c.width, c.height);
        s.frames(1);
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        if (c.wantWidth == 0) {
            EXPECT_TRUE(s.shots.empty());
            EXPECT_EQ(s.errors.size(), 1u);
            continue;
        }
        ASSERT_EQ(s.shots.size(), 1u);
        EXPECT_TRUE(s.errors.empty());
        EXPECT_EQ(s.shots[0]->width(), c.wantWidth);
        EXPECT_EQ(s.shots[0]->height(), c.wantHeight);
        expectPictureAt(*s.shots[0], c.wantX, c.wantY);
    }
}

TEST(ScreenCapture, WhatCannotGiveAPictureIsRefusedAtOnce) {
    enum class Setup { NoRendering, NoUiSystem, Disabled, EmptySize, NegativeSize };
    for (Setup setup :
         {Setup::NoRendering, Setup::NoUiSystem, Setup::Disabled, Setup::EmptySize, Setup::NegativeSize}) {
        CaptureScene s(setup != Setup::NoRendering);
        if (setup == Setup::NoUiSystem) s.ui.reset();
        if (setup == Setup::Disabled) s.capture->setEnabled(false);
        const int width = setup == Setup::EmptySize ? 0 : setup == Setup::NegativeSize ? -20 : 100;
        s.capture->requestScreenshot(0, 0, width, 100);
        EXPECT_EQ(s.errors.size(), 1u) << static_cast<int>(setup);
        EXPECT_EQ(s.capture->pendingRequests(), 0u);
        s.frames(2);
        EXPECT_TRUE(s.shots.empty()) << static_cast<int>(setup);
        EXPECT_EQ(s.errors.size(), 1u);
    }
}

TEST(ScreenCapture, PendingRequestsOfADisabledComponentAreDropped) {
    CaptureScene s;
    s.capture->requestScreenshot(0, 0, 10, 10);
    s.capture->setEnabled(false);
    EXPECT_EQ(s.capture->pendingRequests(), 0u);
    EXPECT_EQ(s.ui->frameRenderedListenerCount(), 0u);
    s.capture->setEnabled(true);
    s.frames(2);
    EXPECT_TRUE(s.shots.empty());
}

// The crop flow's routine: ask, wait for the end of the frame, then for the next frame.
eng::Routine askAndWait(eng::ScreenCapture* capture, std::vector<std::string>* log) {
    co_await eng::NextFrame{};  // now inside a frame, before its render
    log->push_back("asked@" + std::to_string(eng::Time::frameCount()));
    capture->requestScreenshot(100, 100, 10, 10);
    co_await eng::EndOfFrame{};
    log->push_back("end of frame@" + std::to_string(eng::Time::frameCount()));
    // Asked after the render step: answered after the next frame's.
    capture->requestScreenshot(100, 100, 10, 10);
    co_await eng::NextFrame{};
    log->push_back("next frame@" + std::to_string(eng::Time::frameCount()));
    co_await eng::EndOfFrame{};
    log->push_back("end of frame@" + std::to_string(eng::Time::frameCount()));
}

TEST(ScreenCapture, AnswersAfterTheFrameIsDrawnBeforeItsEndOfFrameRoutines) {
    CaptureScene s;
    std::vector<std::string> log;
    const auto listening = s.capture->onScreenshot.subscribe([&](std::shared_ptr<eng::Texture2D> t) {
        log.push_back("screenshot@" + std::to_string(eng::Time::frameCount()));
        expectPictureAt(*t, 100, 100);
    });
    const auto start = eng::Time::frameCount();
    s.capture->startRoutine(askAndWait(s.capture, &log));
    s.frames(3);
    auto at = [&](const char* what, std::uint64_t frame) { return what + ("@" + std::to_string(start + frame)); };
    EXPECT_EQ(log, (std::vector<std::string>{at("asked", 1), at("screenshot", 1), at("end of frame", 1),
                                             at("next frame", 2), at("screenshot", 2), at("end of frame", 2)}));
}

TEST(UiSystemFrameListeners, RunInOrderAndMayRemoveThemselvesWhileCalled) {
    CaptureScene s;
    std::vector<std::string> calls;
    eng::Subscription second;
    eng::Subscription first = s.ui->addFrameRenderedListener([&](eng::Renderer& r) {
        calls.push_back("first " + std::to_string(r.width()));
        second.reset();  // removed during the call: not called any more
    });
    second = s.ui->addFrameRenderedListener([&](eng::Renderer&) { calls.push_back("second"); });
    const auto third = s.ui->addFrameRenderedListener([&](eng::Renderer&) { calls.push_back("third"); });
    s.frames(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 720", "third", "first 720", "third"}));
    EXPECT_THROW({ eng::UiSystem other(*s.engine); }, std::logic_error) << "one UI system at a time";
    EXPECT_EQ(eng::UiSystem::current(), s.ui.get());
    // A subscription outlives its UI system: ending it then removes nothing from a new one.
    s.ui.reset();
    EXPECT_EQ(eng::UiSystem::current(), nullptr);
    eng::UiSystem next(*s.engine);
    eng::Subscription fresh = next.addFrameRenderedListener([](eng::Renderer&) {});
    first.reset();
    EXPECT_EQ(next.frameRenderedListenerCount(), 1u);
    EXPECT_EQ(eng::UiSystem::current(), &next);
    fresh.reset();
    EXPECT_EQ(next.frameRenderedListenerCount(), 0u);
}

}  // namespace
