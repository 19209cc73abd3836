#pragma once
// What the controls share: interactable, which also needs the object shown, the component
// enabled and every canvas group above it interactable.

#include "engine/Reflection.h"
#include "engine/ui/Canvas.h"

namespace eng {

class Selectable : public Component {
public:
    bool interactable = true;
    bool isInteractable() const {
        return interactable && isActiveAndEnabled() && CanvasGroup::interactableAt(gameObject());
    }

protected:
    template <class T>
    static void reflectSelectable(TypeBuilder<T>& t) {
        t.field("interactable", static_cast<bool T::*>(&Selectable::interactable));
    }
};

}  // namespace eng
