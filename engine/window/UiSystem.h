#pragma once
// Puts the UI into an engine's frames: at the input step it lays out the canvases and hands the
// posted input to the event system; at the render step it lays out again (updates may have
// moved things) and, when rendering is on, draws the frame offscreen and then calls the
// frame-rendered listeners (screen capture and recording read the frame back there). Taken out
// again when it is destroyed.
//
// One UI system runs at a time, like the engine it serves; code that has no reference to it
// (a component that captures the screen, a recording's camera input) reaches it through
// UiSystem::current(), which is null while none exists.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/input/EventSystem.h"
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

    static UiSystem* current() { return current_; }

    EventSystem& events() { return events_; }
    // Null when rendering is off: then no frame is drawn and no frame-rendered listener is called.
    Renderer* renderer() { return renderer_.get(); }

    // Listeners called on the main thread after each rendered frame, in the order they were
    // added, before the frame's end-of-frame routines. A listener may add and remove listeners
    // (itself included) while it is called: one removed then is not called any more, one added
    // is first called in the next frame. Ids are unique across all UI systems, so removing an id
    // through current() after its own UI system is gone (taking its listeners with it) does
    // nothing.
    using FrameListener = std::function<void(Renderer&)>;
    int addFrameRenderedListener(FrameListener listener);
    void removeFrameRenderedListener(int id);
    std::size_t frameRenderedListenerCount() const { return frameListeners_.size(); }

    // Writes the last rendered frame as a PNG. Throws when nothing renders.
    void saveScreenshot(const std::filesystem::path& file);

private:
    struct Listener {
        int id;
        FrameListener call;
        bool live;
    };
    void frameRendered();

    static inline UiSystem* current_ = nullptr;
    static inline int lastListenerId_ = 0;
    Engine& engine_;
    EventSystem events_;
    std::unique_ptr<Renderer> renderer_;
    std::vector<std::shared_ptr<Listener>> frameListeners_;
    std::vector<std::uint8_t> frame_;
};

}  // namespace eng
