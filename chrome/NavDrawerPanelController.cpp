/*
 * Shows and hides the drawer's information popups. Opening runs as a routine on this component,
 * which waits out the delay and the hold before it activates the panel. Closing goes through the
 * panel's Popup where it has one, so that the backdrop can fade, and otherwise just deactivates
 * the object. The bulk close and the open check skip panels that are unset or inactive.
 */
#include "chrome/NavDrawerPanelController.h"

#include "chrome/Popup.h"
#include "engine/GameObject.h"

void NavDrawerPanelController::OpenWindow(eng::GameObject* popup) {
    if (popup) startRoutine(OpenWindowAsync(eng::Ref<eng::GameObject>(popup), hold_), "open panel");
}

eng::Routine NavDrawerPanelController::OpenWindowAsync(eng::Ref<eng::GameObject> popup, std::function<bool()> hold) {
    co_await eng::WaitForSeconds{OpenDelaySeconds};
    // The hold was copied when the opening was requested, so a later holdOpeningsWhile does not
    // change openings already waiting.
    if (hold) co_await eng::WaitWhile{hold};
    // Looked up only after the waits, because the panel may have been destroyed meanwhile.
    eng::GameObject* p = popup.get();
    if (!p) co_return;
    p->setActive(true);
    p->transform.localScale = {1, 1, 1};
    if (Popup* window = p->getComponent<Popup>()) window->Open();
}

void NavDrawerPanelController::CloseWindow(eng::GameObject* popup) {
    if (!popup) return;
    if (Popup* window = popup->getComponent<Popup>())
        window->CloseWindow();
    else
        popup->setActive(false);
}

void NavDrawerPanelController::CloseAllPanel() {
    for (eng::Component* panel : std::initializer_list<eng::Component*>{
             _profilePanel.get(), _ratingPanel.get(), _helpPanel.get(), _termsPanel.get(), _aboutPanel.get()})
        if (panel && panel->isActiveAndEnabled()) CloseWindow(panel->gameObject());
}

bool NavDrawerPanelController::anyPanelOpen() const {
    for (const eng::Component* panel : std::initializer_list<const eng::Component*>{
             _profilePanel.get(), _ratingPanel.get(), _helpPanel.get(), _termsPanel.get(), _aboutPanel.get()})
        if (panel && panel->isActiveAndEnabled()) return true;
    return false;
}

void NavDrawerPanelController::SetActiveBtnMenu(bool value) {
    if (eng::GameObject* b = _btnMenu.get()) b->setActive(value);
}
