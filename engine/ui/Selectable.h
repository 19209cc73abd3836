#pragma once
// What the controls share: interactable, which also needs the object shown, the component
// enabled and every canvas group above it interactable; and the colour tint of the control's
// target graphic for its state.
//
// The tint multiplies the graphic's own colour: normalColor at rest, pressedColor while a
// finger holds the control, disabledColor while it is not interactable (the control itself or
// a canvas group above it). A colour that other code writes into the graphic is taken as its
// new own colour, so a photo made transparent by code stays transparent under the tint. With
// no target graphic nothing is tinted; when the control is disabled the graphic gets its own
// colour back.

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace eng {

class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool isInteractable() const {
        return interactable && isActiveAndEnabled() && CanvasGroup::interactableAt(gameObject());
    }
    bool isPressed() const { return pressed_; }
    // The tint the state asks for now.
    Color currentTint() const;
    // Tints the target graphic for the current state now (otherwise at the next late update).
    void updateTint();

    // Subclasses that override these call them first.
    void onPointerDown(PointerEventData&) override;
    void onPointerUp(PointerEventData&) override;
    void lateUpdate() override { updateTint(); }
    void onDisable() override;

protected:
    template <class T>
    static void reflectSelectable(TypeBuilder<T>& t) {
        t.field("interactable", static_cast<bool T::*>(&Selectable::interactable))
            .field("targetGraphic", static_cast<Ref<Graphic> T::*>(&Selectable::targetGraphic))
            .field("normalColor", static_cast<Color T::*>(&Selectable::normalColor))
            .field("pressedColor", static_cast<Color T::*>(&Selectable::pressedColor))
            .field("disabledColor", static_cast<Color T::*>(&Selectable::disabledColor));
    }

private:
    void untint();

    bool pressed_ = false;
    Ref<Graphic> tinted_;  // the graphic the tint was last written to
    Color ownColor_{};     // its colour without the tint
    Color written_{};      // what the tint wrote into it
};

}  // namespace eng
