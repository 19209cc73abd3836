/*
 * Draws the raw image of its object through a keying material, refreshed from the fields by each
 * apply().
 */
#include "engine/ui/ChromaKeyMask.h"

#include <algorithm>

#include "engine/ui/RawImage.h"

namespace eng {

void ChromaKeyMask::setSourceTexture(std::shared_ptr<Texture2D> texture) {
    if (auto* image = gameObject()->getComponent<RawImage>()) image->texture = std::move(texture);
}

std::shared_ptr<Texture2D> ChromaKeyMask::sourceTexture() const {
    const auto* image = gameObject()->getComponent<RawImage>();
    return image ? image->texture : nullptr;
}

void ChromaKeyMask::apply() {
    auto* image = gameObject()->getComponent<RawImage>();
    if (!image) return;
    // Made once and kept, so later calls only set its values, and onDisable() can tell this
    // material from another.
    if (!material_) material_ = std::make_shared<Material>("UI/ChromaKey");
    material_->setColor("_KeyColor", keyColor);
    material_->setFloat("_Similarity", std::max(similarity, 0.0f));
    material_->setFloat("_Smoothness", std::max(smoothness, 0.0f));
    material_->setFloat("_Spill", std::max(spill, 0.0f));
    image->effectMaterial = material_;
}

void ChromaKeyMask::onDisable() {
    auto* image = gameObject()->getComponent<RawImage>();
    // Takes off only its own material; an effect that something else has put on the image since
    // then stays.
    if (image && material_ && image->effectMaterial == material_) image->effectMaterial.reset();
}

}  // namespace eng
