/*
 * Copies object positions into a line's points.
 */
#include "themes/LineRenderUpdater.h"

void LineRenderUpdater::start() {
    auto* line = lineRenderer.get();
    if (!line) return;
    line->setPositionCount(static_cast<int>(linePos.size()));
    line->widthMultiplier = width;
}

void LineRenderUpdater::update() {
    auto* line = lineRenderer.get();
    if (!line) return;
    // An entry without an object is skipped but keeps its index, so later points do not shift.
    for (std::size_t i = 0; i < linePos.size(); ++i)
        if (auto* o = linePos[i].get()) line->setPosition(static_cast<int>(i), o->worldPosition());
}
