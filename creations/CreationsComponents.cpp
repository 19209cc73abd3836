#include "creations/CreationsComponents.h"

#include "creations/VideoPreviewControl.h"
#include "creations/VideoPreviewScreen.h"

void registerCreationsComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<VideoPreviewScreen>();
    types.add<VideoPreviewControl>();
}
