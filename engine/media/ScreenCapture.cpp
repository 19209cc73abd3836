/*
 * Turns requests for a rectangle into textures copied from the rendered frame. A request that
 * passes the early checks becomes a frame-rendered listener, kept in pending_ under its own
 * number. When that listener fires, answer clips the rectangle, copies its rows out of frame_ and
 * raises onScreenshot. Rejections go through fail, and dropPending ends the listeners still
 * waiting.
 */
#include "engine/media/ScreenCapture.h"

#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "engine/Time.h"
#include "engine/window/UiSystem.h"

namespace eng {

// The listeners hold a raw this, so none may outlive the component. After onDisable or onDestroy
// has emptied pending_, this logs nothing more.
ScreenCapture::~ScreenCapture() { dropPending("its component is gone"); }

void ScreenCapture::requestScreenshot(int x, int y, int width, int height, ImageType type) {
    if (width < 1 || height < 1)
        return fail("screen capture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: nothing to capture");
    if (!isActiveAndEnabled()) return fail("screen capture refused: its component is not active and enabled");
    UiSystem* ui = UiSystem::current();
    if (!ui || !ui->renderer()) return fail("screen capture refused: nothing is rendered");
    const Request request{x, y, width, height, type};
    const int id = ++lastRequest_;
    pending_.emplace_back(id,
                          ui->addFrameRenderedListener([this, request, id](Renderer& r) { answer(id, request, r); }));
}

void ScreenCapture::answer(int request, const Request& r, Renderer& renderer) {
    // A handler may destroy this component; it lives until the answer is complete.
    const auto keep = shared_from_this();
    std::erase_if(pending_, [request](const auto& p) { return p.first == request; });  // ends its listener

    // The sums are made in long long so that x + width cannot overflow an int. With x = -10 and
    // width = 100 on a frame 720 wide, x0 is 0, x1 is 90 and the texture is 90 wide.
    const long long fw = renderer.width(), fh = renderer.height();
    const long long x0 = std::max<long long>(r.x, 0), y0 = std::max<long long>(r.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(r.x) + r.width, fw);
    const long long y1 = std::min<long long>(static_cast<long long>(r.y) + r.height, fh);
    const std::string asked = std::to_string(r.width) + " x " + std::to_string(r.height) + " at (" +
                              std::to_string(r.x) + ", " + std::to_string(r.y) + ")";
    if (x1 <= x0 || y1 <= y0)
        return fail("screen capture of " + asked + " lies outside the " + std::to_string(fw) + " x " +
                    std::to_string(fh) + " screen");
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    if (w != r.width || h != r.height)
        spdlog::warn("screen capture of {} clipped to the {} x {} screen: {} x {} at ({}, {})", asked, fw, fh, w, h, x0,
                     y0);

    // Requests answered in the same frame share one read-back. The test for an empty buffer forces
    // the first read even if the frame count still equals the initial 0.
    if (frameReadAt_ != Time::frameCount() || frame_.empty()) {
        renderer.readPixels(frame_);
        frameReadAt_ = Time::frameCount();
    }
    // The read-back and textures both run top to bottom, so rows copy straight across.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    for (int row = 0; row < h; ++row) {
        // With a frame 720 wide, x0 = 10 and y0 = 2, row 0 starts at byte (2 × 720 + 10) × 4 =
        // 5800.
        const std::size_t from =
            (static_cast<std::size_t>(y0 + row) * static_cast<std::size_t>(fw) + static_cast<std::size_t>(x0)) * 4;
        std::memcpy(&px[static_cast<std::size_t>(row) * rowBytes], &frame_[from], rowBytes);
    }
    if (r.type == ImageType::RGB)
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    onScreenshot.raise(std::make_shared<Texture2D>(w, h, std::move(px), "screen capture"));
}

void ScreenCapture::fail(const std::string& reason) {
    spdlog::warn("{}", reason);
    onError.raise(reason);
}

void ScreenCapture::dropPending(const char* why) {
    if (pending_.empty()) return;
    spdlog::warn("{} screen capture request(s) dropped: {}", pending_.size(), why);
    pending_.clear();  // ends their listeners (nothing to end when the UI system is gone)
}

void ScreenCapture::onDisable() { dropPending("its component was disabled"); }

void ScreenCapture::onDestroy() { dropPending("its component was destroyed"); }

}  // namespace eng
