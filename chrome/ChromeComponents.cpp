/*
 * Adds the chrome's component types to the global type registry, so it has to run before a scene
 * that uses them is loaded. A new chrome component needs its own line here.
 */
#include "chrome/ChromeComponents.h"

#include "chrome/LoadingPanel.h"
#include "chrome/MainController.h"
#include "chrome/NavDrawerController.h"
#include "chrome/NavDrawerPanel.h"
#include "chrome/NavDrawerPanelController.h"
#include "chrome/Popup.h"
#include "chrome/PopupOpener.h"
#include "chrome/SplaceScreen.h"

void registerChromeComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<SplaceScreen>();
    types.add<LoadingPanel>();
    types.add<Popup>();
    types.add<PopupOpener>();
    types.add<NavDrawerPanel>();
    types.add<NavDrawerController>();
    types.add<NavDrawerPanelController>();
    // These five panels arrive through the headers above.
    types.add<ProfilePanel>();
    types.add<RatingPanel>();
    types.add<HelpPanel>();
    types.add<AboutPanel>();
    types.add<TermsPanel>();
    types.add<MainController>();
}
