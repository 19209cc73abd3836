#pragma once
// Opens the drawer a moment after the scene starts, behind the loading panel, in scenes that
// want the menu shown first (the app's main scene does not carry one).

#include "chrome/LoadingPanel.h"
#include "chrome/NavDrawerController.h"
#include "engine/Reflection.h"

class MainController : public eng::Component {
    GLIMMORA_COMPONENT(MainController)
public:
    static constexpr double DrawerDelaySeconds = 2.0;
    eng::Ref<NavDrawerController> navDrawerController;

    void start() override { startRoutine(openDrawer(), "drawer start-up"); }

    static void reflect(eng::TypeBuilder<MainController>& t) {
        t.field("navDrawerController", &MainController::navDrawerController);
    }

private:
    eng::Routine openDrawer() {
        if (LoadingPanel* l = LoadingPanel::Instance()) l->LoadingStart(ELoading::LoadData);
        co_await eng::WaitForSeconds{DrawerDelaySeconds};
        if (NavDrawerController* c = navDrawerController.get()) c->InitNavDrawer();
        if (LoadingPanel* l = LoadingPanel::Instance()) l->LoadingStop();
    }
};
