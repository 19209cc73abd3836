/*
 * Captures the framed part of the screen, stores it as a PNG and passes the stored picture on.
 * captureSc hides the mask and starts a routine that turns three markers into a pixel rectangle
 * and requests the shot. The result comes back through subscriptions made in onEnable:
 * onScreenshot writes the file, then privewImg reloads it, raises cropReady and hides the screen.
 * Failures go through failed, which logs and shows a toast while the screen stays up.
 */
#include "crop/SR_RenderCamera.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "engine/Assets.h"
#include "engine/ImageConversion.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/TextureLoader.h"
#include "platform/AtomicFile.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

namespace {
// The local time as "yyyy_MM_dd_HH_mm_ss_fff".
std::string localTimeStamp() {
    // Seconds and milliseconds both come from this one reading, so they cannot belong to different
    // moments.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return fmt::format("{:04}_{:02}_{:02}_{:02}_{:02}_{:02}_{:03}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
}

// A marker's point on the screen: the lower-left corner of its rectangle (a marker is an empty
// rectangle placed on a corner of the crop frame).
eng::Vec2 pointOf(const eng::Ref<eng::RectTransform>& marker) {
    // A missing marker counts as the screen's origin.
    const eng::RectTransform* rect = marker.get();
    return rect ? rect->worldCorners()[0] : eng::Vec2{};
}
}  // namespace

// p is the upper left corner, r gives the right edge and q the bottom edge, with y growing
// upwards. The result measures y from the top. On a screen 1000 high, p (100, 900), r (500, 900)
// and q (100, 300) give x 100, y 100, width 400 and height 600.
SR_RenderCamera::PixelRect SR_RenderCamera::captureRect(eng::Vec2 p, eng::Vec2 r, eng::Vec2 q, float screenHeight) {
    PixelRect out{};
    out.x = static_cast<int>(std::trunc(p.x));
    out.y = static_cast<int>(std::trunc(screenHeight - p.y));
    // The whole-number x is subtracted, not p.x, so that x plus width lands on the truncated right
    // edge: from 100.9 to 500.2 the width is 400, where the raw difference would give 399.
    out.width = static_cast<int>(std::trunc(r.x - static_cast<float>(out.x)));
    out.height = static_cast<int>(std::trunc(p.y)) - static_cast<int>(std::trunc(q.y));
    return out;
}

std::string SR_RenderCamera::cropFolder() { return Const::appDataStorePath + "/.Lyrical//.CropImage/"; }

void SR_RenderCamera::start() {
    if (!snapShot) snapShot = eng::Ref<eng::ScreenCapture>(scene()->findComponent<eng::ScreenCapture>());
    // The listeners of onEnable may have found no capture component yet.
    if (!shots_) onEnable();
}

// The subscriptions live in members, so they last until onDisable resets them. With no capture
// component the method stops after showing the mask, and shots_ stays empty, which start uses as
// its sign to try again.
void SR_RenderCamera::onEnable() {
    if (eng::GameObject* mask = cropAreaMask.get()) mask->setActive(true);
    eng::ScreenCapture* capture = snapShot.get();
    if (!capture) return;
    eng::Ref<SR_RenderCamera> self(this);
    shots_ = capture->onScreenshot.subscribe([self](std::shared_ptr<eng::Texture2D> shot) {
        if (SR_RenderCamera* me = self.get()) me->onScreenshot(std::move(shot));
    });
    errors_ = capture->onError.subscribe([self](const std::string& why) {
        if (SR_RenderCamera* me = self.get()) me->failed("capture: " + why);
    });
    // A texture request never raises it; a scene that listens to all three hides the screen.
    successes_ = capture->onSuccess.subscribe([self] {
        if (SR_RenderCamera* me = self.get()) me->gameObject()->setActive(false);
    });
}

void SR_RenderCamera::onDisable() {
    // A screen hidden while its capture was pending shows its mask again next time.
    if (eng::GameObject* mask = cropAreaMask.get()) mask->setActive(true);
    shots_.reset();
    errors_.reset();
    successes_.reset();
}

void SR_RenderCamera::captureSc() {
    // Hidden before the request so that the mask is not part of the captured frame.
    if (eng::GameObject* mask = cropAreaMask.get()) mask->setActive(false);
    startRoutine(captureRoutine(), "crop capture");
    // Tells listeners that the user confirmed, not that a file exists; the stored picture is
    // announced later by cropReady.
    cropConfirmed.raise();
}

eng::Routine SR_RenderCamera::captureRoutine() {
    const PixelRect r = captureRect(pointOf(rectTransform), pointOf(rightUpRectTransform),
                                    pointOf(leftDownRectTransform), static_cast<float>(eng::Screen::height()));
    // The rectangle is kept in fields as well as being passed to the request.
    x = static_cast<float>(r.x), y = static_cast<float>(r.y);
    width = static_cast<float>(r.width), height = static_cast<float>(r.height);
    spdlog::info("crop capture of {} x {} at ({}, {})", r.width, r.height, r.x, r.y);
    if (eng::ScreenCapture* capture = snapShot.get())
        capture->requestScreenshot(r.x, r.y, r.width, r.height, eng::ScreenCapture::ImageType::RGBA);
    else
        failed("no screen capture in the scene");
    // The mask must stay hidden until the frame has been drawn. This also runs when no capture
    // component was found, so the mask comes back after a failure too.
    co_await eng::EndOfFrame{};
    if (eng::GameObject* mask = cropAreaMask.get()) mask->setActive(true);
    co_await eng::WaitForSeconds{1.0};
}

void SR_RenderCamera::failed(const std::string& why) {
    spdlog::error("crop not stored: {}", why);
    platform::Toast::show(kSaveFailedToast);
}

void SR_RenderCamera::onScreenshot(std::shared_ptr<eng::Texture2D> shot) {
    if (!shot) return;
    // Works on a separate texture, so the destroy at the end applies to the copy and leaves the
    // shot alone.
    auto copy = std::make_shared<eng::Texture2D>(shot->width(), shot->height(), shot->pixels(), "crop");
    std::string fileName;
    try {
        const std::vector<std::uint8_t> png = eng::ImageConversion::encodeToPng(*copy, platform::PngCompression::Fast);
        const std::string folder = cropFolder();
        fs::create_directories(Const::appDataStorePath + "/.Lyrical/");
        fs::create_directories(folder);
        // Two crops in one millisecond keep two files.
        const std::string stamp = "Crop_" + localTimeStamp();
        fileName = stamp + ".png";
        // If Crop_X.png exists, Crop_X_1.png is tried next, then Crop_X_2.png, until a name is
        // free.
        for (int n = 1; fs::exists(folder + fileName); ++n) fileName = fmt::format("{}_{}.png", stamp, n);
        platform::writeFileAtomically(folder + fileName,
                                      std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    } catch (const std::exception& e) {
        failed(e.what());
        return;
    }
    spdlog::info("crop stored as {}{}", cropFolder(), fileName);
    startRoutine(privewImg(copy, fileName), "crop hand-over");
    // The copy can be released at once because the routine only checks that its pointer is set and
    // never reads its pixels.
    copy->destroy();
}

eng::Routine SR_RenderCamera::privewImg(std::shared_ptr<eng::Texture2D> myTxt, std::string fileName) {
    if (myTxt) {
        std::shared_ptr<eng::Texture2D> texture;
        try {
            // Reading the file back means that listeners get what was really stored, and an
            // unreadable file is caught before the screen closes.
            texture = eng::TextureLoader::loadNow(cropFolder() + fileName);
        } catch (const std::exception& e) {
            failed("the stored crop cannot be read back: " + std::string(e.what()));
        }
        if (texture) {
            eng::Assets::unloadUnused();
            // Raised before the object is switched off, so listeners receive the texture while
            // this screen is still active. If loading failed, neither happens and the user can try
            // again.
            cropReady.raise(texture);
            gameObject()->setActive(false);
        }
    }
    // This await is what makes the function a coroutine, so it has to stay even though no work
    // follows it.
    co_await eng::NextFrame{};
}
