/*
 * Fills the global type registry with the engine's component types, some added directly and the
 * rest through one register function per area.
 */
#include "engine/media/EngineComponents.h"

#include "engine/effects/EffectComponents.h"
#include "engine/media/AudioComponents.h"
#include "engine/animation/AnimationComponents.h"
#include "engine/ui/Button.h"
#include "engine/media/MediaPlayer.h"
#include "engine/media/ScreenCapture.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"

namespace eng {

void registerEngineComponents() {
    // A component class with no add call here belongs in the register function of its own area.
    auto& types = TypeRegistry::global();
    types.add<Button>();
    types.add<Text>();
    types.add<Image>();
    types.add<RawImage>();
    types.add<MediaPlayer>();
    types.add<ScreenCapture>();
    registerUiComponents();
    registerAudioComponents();
    registerEffectComponents();
    registerAnimationComponents();
}

}  // namespace eng
