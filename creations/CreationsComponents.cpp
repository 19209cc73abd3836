/*
 * Enters the component classes of the creation screens into the global type registry, and has to
 * run before anything looks them up there.
 */
#include "creations/CreationsComponents.h"

#include "creations/ChromaMaskVideoBridge.h"
#include "creations/MediaPlayerControler.h"
#include "creations/PreviewVideoPlayer.h"
#include "creations/VideoCreation.h"
#include "creations/VideoDetails.h"
#include "creations/VideoPreviewControl.h"
#include "creations/VideoPreviewScreen.h"
#include "creations/VideoProgressBar.h"
#include "creations/VideoControl.h"

void registerCreationsComponents() {
    // A new component needs its include above and its own add line here to be registered by this
    // function.
    auto& types = eng::TypeRegistry::global();
    types.add<VideoPreviewScreen>();
    types.add<VideoPreviewControl>();
    types.add<VideoCreation>();
    types.add<VideoDetails>();
    types.add<PreviewVideoPlayer>();
    types.add<ChromaMaskVideoBridge>();
    types.add<VideoProgressBar>();
    types.add<VideoControl>();
    types.add<MediaPlayerControler>();
}
