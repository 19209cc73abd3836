#pragma once
// Puts the UI into an engine's frames: at the input step it lays out the canvases and hands the
// posted input to the event system; at the render step it lays out again (updates may have
// moved things) and, when rendering is on, draws the frame offscreen and then calls the
// frame-rendered listeners (screen capture reads the frame back there; a recording reads it
// just before the next frame is drawn). Taken out again when it is destroyed.
//
// One UI system runs at a time, like the engine it serves; code that has no reference to it
// (a component that captures the screen, a recording's camera input) reaches it through
// UiSystem::current(), which is null while none exists.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/Subscription.h"
#include "engine/ui/EventSystem.h"
#include "engine/render/Renderer.h"

namespace eng {

class Engine;

struct UiSystemOptions {
    bool render = true;
    RendererOptions renderer;
};

class UiSystem {
public:
    // Throws RenderError when rendering is asked for and no OpenGL ES context can be made, and
    // std::logic_error when another UI system exists.
    explicit UiSystem(Engine& engine, UiSystemOptions options = {});
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    static UiSystem* current() { return state().current; }

    EventSystem& events() { return events_; }
    // Null when rendering is off: then no frame is drawn and no frame-rendered listener is called.
    Renderer* renderer() { return renderer_.get(); }

    // Listeners called on the main thread after each rendered frame, in the order they were
    // added, before the frame's end-of-frame routines. A listener may add and remove listeners
    // (itself included) while it is called: one removed then is not called any more, one added
    // is first called in the next frame. A listener stays registered while its subscription is
    // held; dropping the subscription after its UI system is gone does nothing.
    using FrameListener = std::function<void(Renderer&)>;
    [[nodiscard]] Subscription addFrameRenderedListener(FrameListener listener);
    std::size_t frameRenderedListenerCount() const { return frameListeners_.size(); }
    // Listeners called in the next frame's render step while the target still holds the last
    // frame: after the next frame is gathered (and after its layout and updates), just before
    // it is drawn. A reader that takes the last frame here lets the rasteriser finish it while
    // the main thread works on the next one, instead of waiting for it at once.
    [[nodiscard]] Subscription addBeforeDrawingListener(FrameListener listener);

    // Writes the last rendered frame as a PNG. Throws when nothing renders.
    void saveScreenshot(const std::filesystem::path& file);

private:
    void frameRendered();

    struct State {
        UiSystem* current = nullptr;
    };
    static State& state() { return EngineContext::currentState<State>(); }
    State& state_ = state();  // its context's
    Engine& engine_;
    EventSystem events_;
    std::unique_ptr<Renderer> renderer_;
    ListenerList<Renderer&> frameListeners_;
    ListenerList<Renderer&> beforeDrawingListeners_;
    std::vector<std::uint8_t> frame_;
};

}  // namespace eng
