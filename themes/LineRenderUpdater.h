#pragma once
// A line drawn through moving objects: when it starts it gives the line one point per entry of
// `linePos` and the width multiplier `width`; every frame point i follows the world position of
// entry i.

#include <vector>

#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/effects/LineRenderer.h"

class LineRenderUpdater : public eng::Component {
    GLIMMORA_COMPONENT(LineRenderUpdater)
public:
    std::vector<eng::Ref<eng::GameObject>> linePos;
    eng::Ref<eng::LineRenderer> lineRenderer;
    float width = 1;

    void start() override;
    void update() override;

    static void reflect(eng::TypeBuilder<LineRenderUpdater>& t) {
        t.field("linePos", &LineRenderUpdater::linePos)
            .field("lineRenderer", &LineRenderUpdater::lineRenderer)
            .field("width", &LineRenderUpdater::width);
    }
};
