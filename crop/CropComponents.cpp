/*
 * Adds the pan, drag, capture and gallery components to the global type registry, one add call for
 * each type.
 */
#include "crop/CropComponents.h"

#include "crop/DragNMove.h"
#include "crop/GalleryScreen.h"
#include "crop/PanZoom.h"
#include "crop/SR_RenderCamera.h"

void registerCropComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<PanZoom>();
    types.add<DragNMove>();
    types.add<SR_RenderCamera>();
    types.add<GalleryScreen>();
}
