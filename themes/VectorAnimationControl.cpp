#include "themes/VectorAnimationControl.h"

void VectorAnimationControl::awake() {
    if (!_instance) _instance = eng::Ref<VectorAnimationControl>(this);
}

// A destroyed control reads as unregistered already (Ref); clearing it here makes that plain.
void VectorAnimationControl::onDestroy() {
    if (_instance.get() == this) _instance.reset();
}

void VectorAnimationControl::playAnimation() {
    for (auto& r : otherAnimator)
        if (auto* a = r.get()) {
            a->speed = 1;
            a->setEnabled(true);
        }
}

void VectorAnimationControl::stopAnimation() {
    for (auto& r : otherAnimator)
        if (auto* a = r.get()) a->speed = 0;
}
