/*
 * Adds the music components to the one global type registry; a new component type needs its own
 * add line here.
 */
#include "music/MusicComponents.h"

#include "engine/Reflection.h"
#include "music/AudioContent_ScrollData.h"
#include "music/AudioManager.h"
#include "music/AudioTrimmer.h"
#include "music/Audio_Data.h"
#include "music/Audio_cat_button.h"

void registerMusicComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<AudioManager>();
    types.add<Audio_Data>();
    types.add<Audio_cat_button>();
    types.add<AudioContent_ScrollData>();
    types.add<AudioTrimmer>();
}
