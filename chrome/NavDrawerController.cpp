/*
 * Connects the drawer's buttons to their handlers and tells the panel controller when to hold an
 * opening back. The callbacks keep references instead of raw pointers, so they do nothing harmful
 * once their target is gone.
 */
#include "chrome/NavDrawerController.h"

void NavDrawerController::start() {
    // Keeps a repeated start from binding a button twice.
    clicks_.clear();
    const std::pair<eng::Button*, void (NavDrawerController::*)()> bindings[] = {
        {_btnProfile.get(), &NavDrawerController::NavDrawerPanelOnProfile},
        {_btnRating.get(), &NavDrawerController::NavDrawerPanelOnRating},
        {_btnHelp.get(), &NavDrawerController::NavDrawerPanelOnHelp},
        {_btnAbout.get(), &NavDrawerController::NavDrawerPanelOnAbout},
        {_btnTerms.get(), &NavDrawerController::NavDrawerPanelOnTerms},
    };
    eng::Ref<NavDrawerController> self(this);
    // A panel button closes the drawer; its panel waits until the drawer has slid out of sight.
    if (NavDrawerPanelController* c = _navDrawerPanelController.get()) {
        eng::Ref<NavDrawerPanel> drawer(_navDrawerPanel.get());
        // With no drawer the answer is false, so panels are not held back.
        c->holdOpeningsWhile([drawer] {
            const NavDrawerPanel* d = drawer.get();
            return d && d->isClosing();
        });
    }
    for (const auto& [button, open] : bindings)
        if (button)
            clicks_.push_back(button->onClick.addListener([self, open = open] {
                if (NavDrawerController* c = self.get()) (c->*open)();
            }));
}
