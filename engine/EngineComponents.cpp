/*
 * Fills the global type registry with the engine's component types. The UI and audio parts add
 * theirs through one function each, so a new audio type needs no change here.
 */
#include "engine/EngineComponents.h"

#include "engine/AudioComponents.h"
#include "engine/Button.h"
#include "engine/MediaPlayer.h"
#include "engine/ScreenCapture.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"

namespace eng {

void registerEngineComponents() {
    auto& types = TypeRegistry::global();
    types.add<Button>();
    types.add<Text>();
    types.add<Image>();
    types.add<RawImage>();
    types.add<MediaPlayer>();
    types.add<ScreenCapture>();
    registerUiComponents();
    registerAudioComponents();
}

}  // namespace eng
