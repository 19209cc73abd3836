/*
 * Adds both effect component types to the global registry, through which scene files can use them.
 */
#include "engine/effects/EffectComponents.h"

#include "engine/effects/LineRenderer.h"
#include "engine/effects/ParticleSystem.h"

namespace eng {

void registerEffectComponents() {
    auto& types = TypeRegistry::global();
    types.add<ParticleSystem>();
    types.add<LineRenderer>();
}

}  // namespace eng
