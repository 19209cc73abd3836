/*
 * Hands the editor's component classes to the one global type registry, each by its own add call.
 * The includes bring in the full class definitions, which the template argument of add needs; a
 * class left out of the list is not registered by this function.
 */
#include "editor/EditorComponents.h"

#include "editor/AddingText.h"
#include "editor/FilterCheckScript.h"
#include "editor/FontButton.h"
#include "editor/FontManager.h"
#include "editor/PhotoSelectioButton.h"
#include "editor/FilterImageSetup.h"
#include "editor/TransitionEffect.h"
#include "editor/LyricsThemeManager.h"
#include "editor/NoneTheme.h"
#include "editor/SetThemeDetailsOnButton.h"
#include "editor/ThemeScrollerBack.h"
#include "editor/VeltoAssetbundleData.h"

void registerEditorComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<AddingText>();
    types.add<VeltoAssetbundleData>();
    types.add<FilterCheckScript>();
    types.add<PhotoSelectioButton>();
    types.add<FilterImageSetup>();
    types.add<TransitionEffect>();
    types.add<LyricsThemeManager>();
    types.add<SetThemeDetailsOnButton>();
    types.add<NoneTheme>();
    types.add<ThemeScrollerBack>();
    types.add<FontManager>();
    types.add<FontButton>();
}
