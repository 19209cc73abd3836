#pragma once
// A chroma-key mask on its object's raw image: the colour keyColor is keyed out of the picture
// ("UI/ChromaKey", the renderer's built-in effect shader), so what lies behind the image shows
// where the picture was that colour; edges fade over `smoothness` and keep no colour cast within
// `spill`. The distances are between chroma values (0 to about 0.9: pure green to pure red is
// 0.93). The picture is the raw image's texture; a video hands its frames in through
// setSourceTexture. While enabled it draws the image with a material of its own (the graphic's
// effectMaterial), leaving the graphic's material as the scene set it.

#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/Material.h"

namespace eng {

class ChromaKeyMask : public Component {
    GLIMMORA_COMPONENT(ChromaKeyMask)
public:
    Color keyColor{0, 1, 0, 1};
    float similarity = 0.2f;
    float smoothness = 0.08f;
    float spill = 0.15f;

    // The picture to key: shown by the raw image on this object.
    void setSourceTexture(std::shared_ptr<Texture2D> texture);
    std::shared_ptr<Texture2D> sourceTexture() const;

    // Brings the material up to date with the fields; the late update does it every frame.
    void apply();

    void onEnable() override { apply(); }
    void lateUpdate() override { apply(); }
    void onDisable() override;

    static void reflect(TypeBuilder<ChromaKeyMask>& t) {
        t.field("keyColor", &ChromaKeyMask::keyColor)
            .field("similarity", &ChromaKeyMask::similarity)
            .field("smoothness", &ChromaKeyMask::smoothness)
            .field("spill", &ChromaKeyMask::spill);
    }

private:
    std::shared_ptr<Material> material_;
};

}  // namespace eng
