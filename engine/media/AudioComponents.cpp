/*
 * Adds both component types to the global registry, which must happen before they are looked up.
 */
#include "engine/media/AudioComponents.h"

#include "engine/media/AudioListener.h"
#include "engine/media/AudioSource.h"

namespace eng {

void registerAudioComponents() {
    auto& types = TypeRegistry::global();
    types.add<AudioSource>();
    types.add<AudioListener>();
}

}  // namespace eng
