#pragma once
// A line through points, drawn in the UI as a strip of quads: `positions` in the object's own
// space (or, with useWorldSpace, in world space, such as the world positions of other objects),
// as wide as widthMultiplier × widthCurve at each point and coloured by colorGradient, both by
// the distance along the line (0 at the first point, 1 at the last, or back at the first with
// loop). The strip is mitred at the corners so its pieces meet without gaps.
//
// Scene-file form: {"type": "LineRenderer", "positions": [[0, 0, 0], [100, 50, 0]], "widthMultiplier": 8,
//  "widthCurve": [[0, 1], [1, 0.5]], "colorGradient": [...], "loop": true}

#include <span>
#include <vector>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/effects/ColorGradient.h"
#include "engine/effects/ValueCurve.h"
#include "engine/ui/Graphic.h"

namespace eng {

class LineRenderer : public Graphic {
    GLIMMORA_COMPONENT(LineRenderer)
public:
    LineRenderer() { raycastTarget = false; }  // a line never catches taps

    std::vector<Vec3> positions;  // z is carried, not drawn
    float widthMultiplier = 1;
    ValueCurve widthCurve{1};
    ColorGradient colorGradient;
    bool loop = false;
    bool useWorldSpace = false;

    int positionCount() const { return static_cast<int>(positions.size()); }
    // New points are at the origin; dropped points are gone.
    void setPositionCount(int n) { positions.resize(static_cast<std::size_t>(std::max(0, n))); }
    // Out of range: ignored (reads the origin).
    void setPosition(int i, Vec3 p) {
        if (i >= 0 && i < positionCount()) positions[static_cast<std::size_t>(i)] = p;
    }
    Vec3 getPosition(int i) const {
        return i >= 0 && i < positionCount() ? positions[static_cast<std::size_t>(i)] : Vec3{};
    }
    void setPositions(std::span<const Vec3> points) { positions.assign(points.begin(), points.end()); }

    static void reflect(TypeBuilder<LineRenderer>& t) {
        reflectGraphic(t);
        t.field("positions", &LineRenderer::positions)
            .field("widthMultiplier", &LineRenderer::widthMultiplier)
            .field("widthCurve", &LineRenderer::widthCurve)
            .field("colorGradient", &LineRenderer::colorGradient)
            .field("loop", &LineRenderer::loop)
            .field("useWorldSpace", &LineRenderer::useWorldSpace);
    }

    bool populateMesh(MeshBuilder& mesh) override;

private:
    // The frame's points in own space, with their distance along the line (0..1); kept so that
    // a steady frame allocates nothing.
    struct Point {
        Vec2 p, normal;  // normal: half the width across, mitred
        float t = 0;
    };
    std::vector<Point> points_;
};

}  // namespace eng
