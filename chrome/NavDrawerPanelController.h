#pragma once
// The drawer's information panels, each a popup over a blurred backdrop, and the menu button.
// Opening a panel waits a quarter second, and then for as long as its hold says (the drawer that
// opened it must be out of sight first, or the popup's blurred picture would keep a strip of it),
// then shows it at full scale and opens its popup. The five panel kinds below only mark the panel objects.

#include <functional>

#include "engine/Reflection.h"

class Popup;

#define GLIMMORA_MARKER_PANEL(Name)                     \
    class Name : public eng::Component {                \
        GLIMMORA_COMPONENT(Name)                        \
    public:                                             \
        static void reflect(eng::TypeBuilder<Name>&) {} \
    };
GLIMMORA_MARKER_PANEL(ProfilePanel)
GLIMMORA_MARKER_PANEL(RatingPanel)
GLIMMORA_MARKER_PANEL(HelpPanel)
GLIMMORA_MARKER_PANEL(AboutPanel)
GLIMMORA_MARKER_PANEL(TermsPanel)
#undef GLIMMORA_MARKER_PANEL

class NavDrawerPanelController : public eng::Component {
    GLIMMORA_COMPONENT(NavDrawerPanelController)
public:
    static constexpr double OpenDelaySeconds = 0.25;

    eng::Ref<ProfilePanel> _profilePanel;
    eng::Ref<RatingPanel> _ratingPanel;
    eng::Ref<HelpPanel> _helpPanel;
    eng::Ref<AboutPanel> _aboutPanel;
    eng::Ref<TermsPanel> _termsPanel;
    eng::Ref<eng::GameObject> _btnMenu;

    void OpenProfilePanel() { OpenWindow(objectOf(_profilePanel.get())); }
    void OpenRatingPanel() { OpenWindow(objectOf(_ratingPanel.get())); }
    void OpenHelpPanel() { OpenWindow(objectOf(_helpPanel.get())); }
    void OpenAboutPanel() { OpenWindow(objectOf(_aboutPanel.get())); }
    void OpenTermsPanel() { OpenWindow(objectOf(_termsPanel.get())); }
    void OpenWindow(eng::GameObject* popup);
    static eng::Routine OpenWindowAsync(eng::Ref<eng::GameObject> popup, std::function<bool()> hold);
    // Panels opened from now on wait while `hold` returns true.
    void holdOpeningsWhile(std::function<bool()> hold) { hold_ = std::move(hold); }
    static void CloseWindow(eng::GameObject* popup);
    void CloseAllPanel();
    void SetActiveBtnMenu(bool value);
    // Whether any of the five panels is on screen.
    bool anyPanelOpen() const;

    static void reflect(eng::TypeBuilder<NavDrawerPanelController>& t) {
        t.field("_profilePanel", &NavDrawerPanelController::_profilePanel)
            .field("_ratingPanel", &NavDrawerPanelController::_ratingPanel)
            .field("_helpPanel", &NavDrawerPanelController::_helpPanel)
            .field("_aboutPanel", &NavDrawerPanelController::_aboutPanel)
            .field("_termsPanel", &NavDrawerPanelController::_termsPanel)
            .field("_btnMenu", &NavDrawerPanelController::_btnMenu)
            .method("OpenProfilePanel", &NavDrawerPanelController::OpenProfilePanel)
            .method("OpenRatingPanel", &NavDrawerPanelController::OpenRatingPanel)
            .method("OpenHelpPanel", &NavDrawerPanelController::OpenHelpPanel)
            .method("OpenAboutPanel", &NavDrawerPanelController::OpenAboutPanel)
            .method("OpenTermsPanel", &NavDrawerPanelController::OpenTermsPanel)
            .method("CloseAllPanel", &NavDrawerPanelController::CloseAllPanel)
            .method("SetActiveBtnMenu", &NavDrawerPanelController::SetActiveBtnMenu);
    }

private:
    std::function<bool()> hold_;
    static eng::GameObject* objectOf(eng::Component* c) { return c ? c->gameObject() : nullptr; }
};
