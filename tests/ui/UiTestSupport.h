#pragma once
// UI tests: a headless engine with the UI in its frames (layout, input, and rendering when
// asked), a scene from JSON text, and input driven as a person would.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/media/EngineComponents.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"

namespace uitest {

using Rgba = std::array<int, 4>;

// A frame read back from the renderer, rows top to bottom as the renderer gives them.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> px;
    // At screen pixel (x, y), lower-left origin like the canvas.
    Rgba at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
};

// The frame the renderer holds now.
inline Frame readFrame(eng::UiSystem& ui) {
    Frame f{ui.renderer()->width(), ui.renderer()->height(), {}};
    ui.renderer()->readPixels(f.px);
    return f;
}

// The colour drawn at a point of an object's rectangle (fx, fy: fractions of its width and
// height from its lower-left corner) in the next frame.
inline Rgba drawnAt(eng::Engine& engine, eng::UiSystem& ui, const eng::GameObject& object, float fx, float fy) {
    engine.runFrame();
    const Frame f = readFrame(ui);
    const auto c = object.getComponent<eng::RectTransform>()->worldCorners();
    const int x = static_cast<int>(c[0].x + (c[2].x - c[0].x) * fx),
              y = static_cast<int>(c[0].y + (c[2].y - c[0].y) * fy);
    return f.at(std::clamp(x, 0, f.width - 1), std::clamp(y, 0, f.height - 1));
}

// How many pixels of the text's rectangle its glyphs change: the next frame against one drawn
// with the text transparent (0 when it is hidden, covered or empty).
inline int drawnTextPixels(eng::Engine& engine, eng::UiSystem& ui, eng::Text& text) {
    engine.runFrame();
    const Frame drawn = readFrame(ui);
    const float alpha = text.color.a;
    text.color.a = 0;
    engine.runFrame();
    const Frame behind = readFrame(ui);
    text.color.a = alpha;
    const auto c = text.gameObject()->getComponent<eng::RectTransform>()->worldCorners();
    int count = 0;
    for (int y = std::max(0, static_cast<int>(c[0].y)); y <= std::min(drawn.height - 1, static_cast<int>(c[2].y)); ++y)
        for (int x = std::max(0, static_cast<int>(c[0].x)); x <= std::min(drawn.width - 1, static_cast<int>(c[2].x));
             ++x) {
            const Rgba a = drawn.at(x, y), b = behind.at(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30) ++count;
        }
    return count;
}

struct UiScene {
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::UiSystem> ui;

    explicit UiScene(bool render = false) {
        eng::registerEngineComponents();
        eng::EngineOptions o;
        o.paced = false;
        engine = std::make_unique<eng::Engine>(o);
        eng::UiSystemOptions uo;
        uo.render = render;
        ui = std::make_unique<eng::UiSystem>(*engine, uo);
    }
    ~UiScene() {
        ui.reset();
        engine.reset();
    }

    eng::Scene& scene() { return engine->scene(); }
    // Loads objects ({"objects": [...]}) into the scene.
    void load(const std::string& json) { eng::SceneFile::loadText(scene(), json, "test scene"); }
    eng::GameObject& object(const std::string& path) {
        eng::GameObject* o = scene().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& get(const std::string& path) {
        T* c = object(path).getComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + path);
        return *c;
    }
    eng::InputDriver input() { return eng::InputDriver(scene()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->runFrame();
    }
    // Runs one frame and reads it back (the UI system must render).
    Frame frame() {
        engine->runFrame();
        Frame f{ui->renderer()->width(), ui->renderer()->height(), {}};
        ui->renderer()->readPixels(f.px);
        return f;
    }
    // Runs until every queued input event has been delivered, plus one frame.
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) engine->runFrame();
        engine->runFrame();
    }
};

// A canvas holding the given children (JSON array text) for compact test scenes.
inline std::string canvasWith(const std::string& children) {
    return R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
               "children": )" +
           children + "}]}";
}

}  // namespace uitest
