/*
 * Adds Animator and Animation to the global TypeRegistry; neither is registered here until
 * registerAnimationComponents is called.
 */
#include "engine/animation/AnimationComponents.h"

#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"

namespace eng {

void registerAnimationComponents() {
    auto& types = TypeRegistry::global();
    types.add<Animator>();
    types.add<Animation>();
}

}  // namespace eng
