#pragma once
// UI tests: a headless engine with the UI in its frames (layout, input, and rendering when
// asked), a scene from JSON text, and input driven as a person would.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/media/EngineComponents.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/Screen.h"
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
