#include "editor/EditorComponents.h"

#include "editor/AddingText.h"
#include "editor/FilterCheckScript.h"
#include "editor/VeltoAssetbundleData.h"

void registerEditorComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<AddingText>();
    types.add<VeltoAssetbundleData>();
    types.add<FilterCheckScript>();
}
