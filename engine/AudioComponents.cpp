/*
 * Adds the audio source and listener types to the global type registry.
 */
#include "engine/AudioComponents.h"

#include "engine/AudioListener.h"
#include "engine/AudioSource.h"

namespace eng {

void registerAudioComponents() {
    auto& types = TypeRegistry::global();
    types.add<AudioSource>();
    types.add<AudioListener>();
}

}  // namespace eng
