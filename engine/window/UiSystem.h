#pragma once
// Puts the UI into an engine's frames: at the input step it lays out the canvases and hands the
// posted input to the event system; at the render step it lays out again (updates may have
// moved things) and, when rendering is on, draws the frame offscreen. Taken out again when it
// is destroyed.

#include <filesystem>
#include <functional>
#include <memory>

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
    // Throws RenderError when rendering is asked for and no OpenGL ES context can be made.
    explicit UiSystem(Engine& engine, UiSystemOptions options = {});
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    EventSystem& events() { return events_; }
    Renderer* renderer() { return renderer_.get(); }

    // Called after each rendered frame (recording, screen capture read it back here).
    std::function<void(Renderer&)> onFrameRendered;

    // Writes the last rendered frame as a PNG. Throws when nothing renders.
    void saveScreenshot(const std::filesystem::path& file);

private:
    Engine& engine_;
    EventSystem events_;
    std::unique_ptr<Renderer> renderer_;
    std::vector<std::uint8_t> frame_;
};

}  // namespace eng
