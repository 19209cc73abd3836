#pragma once
// Screen capture: a component that copies a rectangle of the rendered frame into a new texture.
//
//   shots_ = capture->onScreenshot.subscribe([](std::shared_ptr<eng::Texture2D> t) { ... });
//   capture->requestScreenshot(x, y, width, height);   // screen pixels, origin top-left
//   co_await eng::EndOfFrame{};                          // the texture has arrived by now
//
// A request is answered once, on the main thread, right after the frame in which it was made
// has been rendered: inside the UI system's render step, so before that frame's end-of-frame
// routines and before anything resumes in the next frame. A request made after the render step
// (from an end-of-frame routine or from inside an answer) is answered after the next frame's.
//
// The rectangle is clipped to the frame: a rectangle partly outside the screen gives the part
// that lies on it (logged), so the texture can be smaller than asked for. What cannot give a
// picture is an error, raised through onError with its reason and logged, never onScreenshot:
// - at once, inside requestScreenshot: a width or height below 1, no UI system, a UI system
//   that does not render (headless with rendering off), or this component not active and
//   enabled;
// - at the answer: a rectangle that lies wholly outside the frame.
// Requests still pending when the component is disabled or destroyed are dropped (logged); so
// are those of a UI system that is destroyed before it renders again.
//
// onSuccess belongs to the capture's events for scenes that listen to all three, but a texture
// request never raises it: a screenshot answers through onScreenshot or onError only.

#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"

namespace eng {

class Renderer;

class ScreenCapture : public Component {
    GLIMMORA_COMPONENT(ScreenCapture)
public:
    // RGB: opaque, alpha set to 255 (what a picture of the screen holds); RGBA: the frame's
    // alpha as drawn (below 255 only where the renderer's clear colour is transparent).
    enum class ImageType { RGB, RGBA };

    ScreenCapture() = default;
    ~ScreenCapture() override;

    void requestScreenshot(int x, int y, int width, int height, ImageType type = ImageType::RGB);
    std::size_t pendingRequests() const { return pending_.size(); }

    // The captured pixels: a new texture of the (clipped) rectangle's size, rows top to bottom.
    Event<std::shared_ptr<Texture2D>> onScreenshot;
    Event<const std::string&> onError;
    Event<> onSuccess;

    void onDisable() override;
    void onDestroy() override;

    static void reflect(TypeBuilder<ScreenCapture>&) {}

private:
    struct Request {
        int x, y, width, height;
        ImageType type;
    };
    void answer(int request, const Request& r, Renderer& renderer);
    void fail(const std::string& reason);
    void dropPending(const char* why);

    // Each pending request is one frame-rendered listener of the UI system (by request number),
    // ended when it has answered.
    std::vector<std::pair<int, Subscription>> pending_;
    int lastRequest_ = 0;
    std::vector<std::uint8_t> frame_;
    std::uint64_t frameReadAt_ = 0;  // frame count of the frame in frame_ (0: none)
};

}  // namespace eng
