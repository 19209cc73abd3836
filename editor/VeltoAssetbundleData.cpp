/*
 * Destroys one group of images per call while recording, with counter as the position kept between
 * calls.
 */
#include "editor/VeltoAssetbundleData.h"

#include <spdlog/spdlog.h>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "themes/EditorEvents.h"

void VeltoAssetbundleData::removeTexture() {
    if (!EditorEvents::isStartRecord) return;
    if (counter < 0 || counter >= static_cast<int>(selectImgsList.size())) {
        spdlog::error("template '{}': removeTexture called for group {}, but it has {} groups", gameObject()->name,
                      counter, selectImgsList.size());
        return;
    }
    // Images already gone are skipped, and the counter still moves on, so a group uses up one call
    // even when empty.
    for (auto& r : selectImgsList[static_cast<std::size_t>(counter)].selectedImgs)
        if (auto* img = r.get()) scene()->destroy(img->gameObject());
    ++counter;
}
