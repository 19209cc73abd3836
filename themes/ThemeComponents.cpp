/*
 * Adds the theme component types to the global type registry.
 */
#include "themes/ThemeComponents.h"

#include "themes/BurnEffect.h"
#include "themes/EnableParticles.h"
#include "themes/LineRenderUpdater.h"
#include "themes/OhterPackageAsset.h"
#include "themes/LyricalSync.h"
#include "themes/OverlayColorSet.h"
#include "themes/ParticleColor.h"
#include "themes/VectorAnimationControl.h"

// Each type is added by its own line, so a new theme component needs its header included above and
// an add here.
void registerThemeComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<LyricalSync>();
    types.add<EnableParticles>();
    types.add<OverlayColorSet>();
    types.add<ParticleColor>();
    types.add<VectorAnimationControl>();
    types.add<LineRenderUpdater>();
    types.add<UI::BurnEffect>();
    types.add<OhterPackageAsset>();
}
