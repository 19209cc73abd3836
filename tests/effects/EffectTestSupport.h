#pragma once
// Effect tests: the UI scene rendered headless at 30 frames per second of virtual time, and the
// frame read back pixel by pixel.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/render/Renderer.h"
#include "ui/UiTestSupport.h"

namespace fxtest {

using uitest::Frame;
using uitest::Rgba;

struct RenderedScene : uitest::UiScene {
    RenderedScene() : UiScene(true) {}
    eng::Renderer& renderer() { return *ui->renderer(); }
};

inline void expectColor(const Rgba& got, const Rgba& want, const std::string& where, int tolerance = 3) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], tolerance)
            << where << " channel " << c;
}

// An object at (x, y) of the canvas (its own origin there) with the given components (JSON text).
inline std::string placed(const std::string& name, int x, int y, const std::string& components, int w = 0, int h = 0) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
        "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
           std::to_string(x) + "," + std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + "," +
           std::to_string(h) + "]}, " + components + "]}";
}

}  // namespace fxtest
