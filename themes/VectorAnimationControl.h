#pragma once
// A template's animators that the editor starts and stops with its playback. The first one
// created while none is registered becomes _instance, through which the editor calls
// playAnimation (speed 1, enabled) and stopAnimation (speed 0).

#include <vector>

#include "engine/Reflection.h"
#include "engine/animation/Animator.h"

class VectorAnimationControl : public eng::Component {
    GLIMMORA_COMPONENT(VectorAnimationControl)
public:
    static inline eng::Ref<VectorAnimationControl> _instance;
    std::vector<eng::Ref<eng::Animator>> otherAnimator;

    void awake() override;
    void onDestroy() override;
    void playAnimation();
    void stopAnimation();

    static void reflect(eng::TypeBuilder<VectorAnimationControl>& t) {
        t.field("otherAnimator", &VectorAnimationControl::otherAnimator)
            .method("playAnimation", &VectorAnimationControl::playAnimation)
            .method("stopAnimation", &VectorAnimationControl::stopAnimation);
    }
};
