#pragma once
// A graphic: something the renderer draws in its object's rectangle, tinted by a colour and
// optionally through a material. With raycastTarget on it catches pointer events for its object
// (and, by bubbling, its parents).
//
// The renderer knows how to draw images, raw images and texts; any other graphic draws by
// building its own quads in populateMesh (particles, lines), which the renderer batches like the
// others, in hierarchy order.

#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/ui/Material.h"
#include "engine/ui/MeshBuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiFieldCodecs.h"

namespace eng {

class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    std::shared_ptr<Material> material;
    // What an effect component (UIEffect) draws the graphic with while it is enabled, in place
    // of material, which stays as the scene set it. Runtime only: not saved, not cloned.
    std::shared_ptr<Material> effectMaterial;

    RectTransform* rectTransform() const { return RectTransform::of(gameObject()); }
    const Material* drawnMaterial() const { return effectMaterial ? effectMaterial.get() : material.get(); }

    // Fills `mesh` (handed over empty) with this frame's quads; false: nothing to draw. Called
    // once per frame while the graphic is drawn.
    virtual bool populateMesh(MeshBuilder& mesh) {
        (void)mesh;
        return false;
    }

protected:
    template <class T>
    static void reflectGraphic(TypeBuilder<T>& t) {
        t.field("color", static_cast<Color T::*>(&Graphic::color))
            .field("raycastTarget", static_cast<bool T::*>(&Graphic::raycastTarget))
            .field("material", static_cast<std::shared_ptr<Material> T::*>(&Graphic::material));
    }
};

}  // namespace eng
