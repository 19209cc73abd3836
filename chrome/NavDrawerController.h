/*
 * Stands between the drawer and the information panels. A click runs one of the five handlers,
 * each of which passes a member function of the panel controller to openPanel, where the drawer is
 * closed and the panel requested. The drawer and the panel controller are separate objects, and
 * either may be unset: the other half of the action still happens.
 */
#pragma once
// Binds the drawer's five information buttons to their panels when it starts, and opens the
// drawer on demand. A panel button closes the drawer and opens its panel.

#include <vector>

#include "chrome/NavDrawerPanel.h"
#include "chrome/NavDrawerPanelController.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/ui/Button.h"

class NavDrawerController : public eng::Component {
    GLIMMORA_COMPONENT(NavDrawerController)
public:
    eng::Ref<NavDrawerPanel> _navDrawerPanel;
    eng::Ref<NavDrawerPanelController> _navDrawerPanelController;
    eng::Ref<eng::Button> _btnProfile, _btnRating, _btnHelp, _btnAbout, _btnTerms;

    void InitNavDrawer() {
        if (auto* d = _navDrawerPanel.get()) d->Open();
    }
    // Leaves the drawer as it is.
    void CloseAllPanel() {
        if (auto* c = _navDrawerPanelController.get()) c->CloseAllPanel();
    }
    // The five handlers take no arguments, so that start can hold them in one table and reflection
    // can offer them by name.
    void NavDrawerPanelOnProfile() { openPanel(&NavDrawerPanelController::OpenProfilePanel); }
    void NavDrawerPanelOnRating() { openPanel(&NavDrawerPanelController::OpenRatingPanel); }
    void NavDrawerPanelOnHelp() { openPanel(&NavDrawerPanelController::OpenHelpPanel); }
    void NavDrawerPanelOnAbout() { openPanel(&NavDrawerPanelController::OpenAboutPanel); }
    void NavDrawerPanelOnTerms() { openPanel(&NavDrawerPanelController::OpenTermsPanel); }

    void start() override;
    // Lets go of the click listeners together with the component.
    void onDestroy() override { clicks_.clear(); }

    // The quoted names are independent of the C++ ones: when a member is renamed, its string must
    // stay for scene data that refers to it.
    static void reflect(eng::TypeBuilder<NavDrawerController>& t) {
        t.field("_navDrawerPanel", &NavDrawerController::_navDrawerPanel)
            .field("_navDrawerPanelController", &NavDrawerController::_navDrawerPanelController)
            .field("_btnProfile", &NavDrawerController::_btnProfile)
            .field("_btnRating", &NavDrawerController::_btnRating)
            .field("_btnHelp", &NavDrawerController::_btnHelp)
            .field("_btnAbout", &NavDrawerController::_btnAbout)
            .field("_btnTerms", &NavDrawerController::_btnTerms)
            .method("InitNavDrawer", &NavDrawerController::InitNavDrawer)
            .method("CloseAllPanel", &NavDrawerController::CloseAllPanel)
            .method("NavDrawerPanelOnProfile", &NavDrawerController::NavDrawerPanelOnProfile)
            .method("NavDrawerPanelOnRating", &NavDrawerController::NavDrawerPanelOnRating)
            .method("NavDrawerPanelOnHelp", &NavDrawerController::NavDrawerPanelOnHelp)
            .method("NavDrawerPanelOnAbout", &NavDrawerController::NavDrawerPanelOnAbout)
            .method("NavDrawerPanelOnTerms", &NavDrawerController::NavDrawerPanelOnTerms);
    }

private:
    // Close comes first because the panel controller holds an opening only while the drawer
    // reports that it is closing. Asked the other way round, the panel would find the drawer not
    // yet closing and would not wait for it.
    void openPanel(void (NavDrawerPanelController::*open)()) {
        if (auto* d = _navDrawerPanel.get()) d->Close();
        if (auto* c = _navDrawerPanelController.get()) (c->*open)();
    }
    // One subscription for each button that is set; unset buttons leave no gap.
    std::vector<eng::Subscription> clicks_;
};
