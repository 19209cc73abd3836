#pragma once
// A headless engine at 16 frames a second (each frame 1/16 s exactly, so times add up without
// rounding) with the engine's components and the test recorder registered.

#include <memory>

#include "engine/EngineTestSupport.h"
#include "engine/SceneFile.h"
#include "engine/media/EngineComponents.h"

namespace testsupport {

inline std::unique_ptr<eng::Engine> makeAnimationEngine() {
    registerTestComponents();
    eng::registerEngineComponents();
    lifecycleLog().clear();
    eng::EngineOptions o;
    o.paced = false;
    o.frameRate = 16;
    return std::make_unique<eng::Engine>(o);
}

inline void runFrames(eng::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.runFrame();
}

}  // namespace testsupport
