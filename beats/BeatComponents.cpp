/*
 * Adds the eight beat components to the engine's global type registry. A lookup by name, like the
 * one PartileSync makes for EnableParticles, finds a type only once it has been added.
 */
#include "beats/BeatComponents.h"

#include "beats/AudioSpectrum.h"
#include "beats/AudioSyncColor.h"
#include "beats/AudioSyncGray.h"
#include "beats/AudioSyncPosition.h"
#include "beats/AudioSyncScale.h"
#include "beats/AudioSyncShake.h"
#include "beats/PartileSync.h"
#include "beats/logoVisual.h"

void registerBeatComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<AudioSpectrum>();
    types.add<AudioSyncColor>();
    types.add<AudioSyncGray>();
    types.add<AudioSyncPosition>();
    types.add<AudioSyncScale>();
    types.add<AudioSyncShake>();
    types.add<PartileSync>();
    types.add<logoVisual>();
}
