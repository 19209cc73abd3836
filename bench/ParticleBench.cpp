// A 720 × 1280 frame with 2,000 live particles and a running animator, rendered headless: a
// full-screen photo behind one particle system (soft round sprite, sizes 16 to 48, fading over their lifetime, emitted
// over the whole screen), timed per frame with the read-back as the recorder does and drawn to
// completion without it, beside the same frame with the system hidden. In front, a title card whose
// animator moves, scales and recolours it every frame. Prints the medians beside
// the 12 ms goal; it asserts nothing, but exits with 1 when the system did not reach 2,000
// particles.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/Screen.h"
#include "engine/animation/Animator.h"
#include "engine/effects/ParticleSystem.h"
#include "engine/media/EngineComponents.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/window/UiSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy and takes the upper middle sample: index 50 of the 100 that `measure`
// collects. The samples must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An opaque picture the size of the screen. Red follows x and green follows y, scaled to stay
// within a byte: x = 360 gives 360 * 255 / 720 = 127, and the last column gives 254. Blue mixes
// both coordinates, so neighbouring pixels differ.
std::shared_ptr<eng::Texture2D> photo() {
    const int w = 720, h = 1280;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 255);
            p[3] = 255;
        }
    return std::make_shared<eng::Texture2D>(w, h, std::move(px), "photo");
}

// A white disc whose opacity falls evenly from the centre to the rim; being white, it adds no
// colour of its own. `d` is the distance of the pixel's centre from the middle, in radii of 16
// pixels. Next to the middle it is 0.71 / 16 = 0.044, which gives alpha 244; in a corner it is
// 1.37, and the clamp turns the negative result into 0 before the cast to a byte.
std::shared_ptr<eng::Texture2D> softDisc() {
    const int n = 32;
    std::vector<std::uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float d = std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f) / (n / 2.0f);
            auto* p = &px[static_cast<std::size_t>((y * n + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(1 - d, 0.0f, 1.0f) * 255));
        }
    return std::make_shared<eng::Texture2D>(n, n, std::move(px), "disc");
}

// The emission is chosen to hold the system at its cap. 600 particles a second with lifetimes of 4
// to 6 seconds would settle near 3,000, so `maxParticles` limits them to 2,000, reached after
// about 3.3 seconds, before the first ones expire. The fixed seed keeps the runs comparable. Each
// curve of "Pulse" ends on the value it starts with, so the loop has no jump. The textures of
// "Photo" and "Fx" are not named here: `main` sets them after loading.
const char* Scene = R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
  "children": [
    {"name": "Photo", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
                                     {"type": "RawImage"}]},
    {"name": "Fx", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5]},
      {"type": "ParticleSystem",
       "main": {"startLifetime": [4, 6], "startSpeed": [20, 60], "startSize": [16, 48], "startRotation": [0, 90],
                "startColor": [[1, 0.8, 0.2, 1], [1, 0.3, 0.6, 1]], "maxParticles": 2000, "randomSeed": 1,
                "gravityModifier": -0.02},
       "emission": {"rateOverTime": 600},
       "shape": {"shape": "Box", "boxSize": [720, 1280]},
       "colorOverLifetime": {"enabled": true, "color": [{"time": 0, "color": [1, 1, 1, 0]},
                             {"time": 0.2, "color": [1, 1, 1, 1]}, {"time": 1, "color": [1, 1, 1, 0]}]},
       "sizeOverLifetime": {"enabled": true, "size": [[0, 0.5], [1, 1]]}}]},
    {"name": "Title", "components": [
      {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [600, 160]},
      {"type": "Image", "color": [1, 1, 1, 0.8]},
      {"type": "Animator", "controller": {
        "clips": [{"name": "Pulse", "length": 2, "wrapMode": "Loop", "curves": [
          {"component": "RectTransform", "field": "anchoredPosition",
           "keys": [{"time": 0, "value": [0, -300], "mode": "Smooth"}, {"time": 1, "value": [0, 300], "mode": "Smooth"},
                    {"time": 2, "value": [0, -300]}]},
          {"component": "Transform", "field": "localScale",
           "keys": [{"time": 0, "value": [1, 1, 1], "mode": "Smooth"}, {"time": 1, "value": [1.3, 1.3, 1], "mode": "Smooth"},
                    {"time": 2, "value": [1, 1, 1]}]},
          {"component": "Image", "field": "color",
           "keys": [{"time": 0, "value": [1, 0.4, 0.7, 0.8]}, {"time": 1, "value": [0.4, 0.8, 1, 0.8]},
                    {"time": 2, "value": [1, 0.4, 0.7, 0.8]}]}]}],
        "layers": [{"name": "Base", "defaultState": "Pulse", "states": [{"name": "Pulse", "clip": "Pulse"}]}]}}]}
  ]}]})";

}  // namespace

int main() {
    // The component types must be known before the scene text, which names them, is loaded.
    eng::registerEngineComponents();
    eng::EngineOptions o;
    o.paced = false;
    eng::Engine engine(o);
    eng::UiSystem ui(engine);
    eng::SceneFile::loadText(engine.scene(), Scene, "particle bench");
    engine.scene().find("Canvas/Photo")->getComponent<eng::RawImage>()->texture = photo();
    auto* ps = engine.scene().find("Canvas/Fx")->getComponent<eng::ParticleSystem>();
    ps->texture = softDisc();
    std::printf("renderer: %s, %d x %d\n", ui.renderer()->description().c_str(), eng::Screen::width(),
                eng::Screen::height());

    std::vector<std::uint8_t> frame;
    // Stops as soon as the cap is reached, and gives up after 300 frames. At 600 a second the
    // 2,000 particles need about 3.3 seconds of scene time, so the limit is enough as long as a
    // frame advances the scene by at least 11 ms or so.
    for (int i = 0; i < 300 && ps->particleCount() < 2000; ++i) engine.runFrame();  // fill up
    // A system that is not full would make the figures look better than the load they stand for,
    // so nothing is measured.
    if (ps->particleCount() < 2000) {
        std::printf("the system reached only %d particles\n", ps->particleCount());
        return 1;
    }
    // The two times are medians in milliseconds; the two counts come from the renderer's
    // statistics after the last frame, not from a median.
    struct Timing {
        double readBack, drawn;
        int drawCalls, quads;
    };
    // Runs 210 frames: 10 untimed, then 100 pairs. The two kinds of frame alternate, so a change
    // in the machine's load falls on both medians and not on just one of them.
    auto measure = [&] {
        for (int i = 0; i < 10; ++i) engine.runFrame();  // warm-up
        std::vector<double> withRead, drawn;
        for (int i = 0; i < 100; ++i) {
            auto t0 = Clock::now();
            engine.runFrame();
            // Inside the timed span, since a recorder needs the pixels of each frame in memory.
            ui.renderer()->readPixels(frame);
            withRead.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            t0 = Clock::now();
            engine.runFrame();
            // Without waiting for the drawing to complete, the clock could stop with work still
            // queued, and the time would cover little more than issuing it.
            ui.renderer()->finish();
            drawn.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        const auto& st = ui.renderer()->stats();
        return Timing{median(withRead), median(drawn), st.drawCalls, st.quads};
    };
    // Taken as a copy before measuring, to be compared with the position afterwards.
    const eng::Vec2 titleBefore =
        engine.scene().find("Canvas/Title")->getComponent<eng::RectTransform>()->anchoredPosition;
    const Timing fx = measure();
    // Only y is compared because "Pulse" moves the card between -300 and 300 in y and leaves x at
    // 0. An unchanged y is taken to mean that the animator did not run, and the timings would then
    // lack its share of the work.
    if (engine.scene().find("Canvas/Title")->getComponent<eng::RectTransform>()->anchoredPosition.y == titleBefore.y) {
        std::printf("the title's animator did not move it\n");
        return 1;
    }
    // Read before the object is deactivated, so that the printed count belongs to the frames just
    // measured.
    const int live = ps->particleCount();
    // Hides the particles alone. The title card and its animator go on running in the second
    // measurement, so the difference between the two is the cost of the particles.
    engine.scene().find("Canvas/Fx")->setActive(false);
    const Timing plain = measure();

    std::printf(
        "720 x 1280, %d live particles over a photo, an animator running: median %.2f ms per frame with the read-back, "
        "%.2f ms drawn to completion (%d draw calls, %d quads; goal: <= 12 ms)\n",
        live, fx.readBack, fx.drawn, fx.drawCalls, fx.quads);
    // Both comparisons use the times with the read-back. For example, 9 ms with particles and 6 ms
    // without print as 3.00 ms added and 1.50 x.
    std::printf(
        "the photo alone: median %.2f ms with the read-back, %.2f ms drawn; the particles add %.2f ms "
        "(%.2f x the photo-only frame)\n",
        plain.readBack, plain.drawn, fx.readBack - plain.readBack, fx.readBack / plain.readBack);
    return 0;
}
