/*
 * Turns a press of the back key into one step back on whatever screen is shown. update polls the
 * key, and onBack tries the screens in a fixed order, acting on the first one that is shown and
 * closing what lies on top of it before leaving it. The state is in the active flags of the
 * controller's screen objects; no press is remembered here.
 */
#include "app/BackNavigation.h"

#include <spdlog/spdlog.h>

#include "app/FetchServerData.h"
#include "chrome/NavDrawerPanel.h"
#include "chrome/NavDrawerPanelController.h"
#include "chrome/Popup.h"
#include "engine/Scene.h"
#include "engine/input/Input.h"
#include "platform/NativeDialog.h"

namespace {

bool shown(const eng::Ref<eng::GameObject>& obj) { return obj && obj->activeInHierarchy(); }
void setShown(const eng::Ref<eng::GameObject>& obj, bool on) {
    if (eng::GameObject* o = obj.get()) o->setActive(on);
}

// A popup opens over its blurred backdrop and closes with its fade.
void showPopup(const eng::Ref<eng::GameObject>& obj) {
    eng::GameObject* o = obj.get();
    // An open popup is left as it is, so a second press cannot restart its opening.
    if (!o || o->activeInHierarchy()) return;
    o->setActive(true);
    if (Popup* p = o->getComponent<Popup>()) p->Open();
}
void hidePopup(const eng::Ref<eng::GameObject>& obj) {
    eng::GameObject* o = obj.get();
    if (!o) return;
    if (Popup* p = o->getComponent<Popup>())
        p->CloseWindow();
    else
        o->setActive(false);
}

}  // namespace

void BackNavigation::update() {
    if (eng::Input::backKeyDown() && !blocked()) onBack();
}

// A splash screen that is hidden counts as gone: it no longer covers anything.
bool BackNavigation::blocked() const {
    const FetchServerData& o = owner_;
    return shown(o.splashScreen) || shown(o.loadingScreen) || shown(o.downloadPopup) || shown(o.videoRendering) ||
           platform::NativeDialog::firstOpen().has_value();
}

void BackNavigation::onBack() {
    FetchServerData& o = owner_;
    // The order of these tests is the rule: when two of the screens are active at once, only the
    // first gets the key.
    if (shown(o.createdVideoPreviewScreen)) {
        if (shown(o.previewVideoPopup)) {
            setShown(o.previewVideoPopup, false);
        } else if (shown(o.changeAudioObject)) {
            setShown(o.changeAudioObject, false);
        } else {
            spdlog::info("back: creations screen to home");
            setShown(o.videoEditing, true);
            setShown(o.mainScreen, true);
            for (auto* hide : {&o.loadingScreen, &o.videoEditingScreen, &o.videoPreviewBG, &o.downloadPopup,
                               &o.createdVideoPreviewScreen})
                setShown(*hide, false);
        }
    } else if (shown(o.mainScreen)) {
        // The drawer and its panels lie over the home screen: back closes them first.
        eng::Scene* scene = o.scene();
        auto* panels = scene ? scene->findComponent<NavDrawerPanelController>(false) : nullptr;
        auto* drawer = scene ? scene->findComponent<NavDrawerPanel>(false) : nullptr;
        if (panels && panels->anyPanelOpen()) {
            panels->CloseAllPanel();
        } else if (drawer && drawer->isOpen()) {
            drawer->Close();
        } else if (!shown(o.songRequestPopup) && !shown(o.videoPreviewBG)) {
            // The song request popup and the template preview have back controls of their own.
            spdlog::info("back: exit popup");
            showPopup(o.exitPopup);
        }
    } else if (shown(o.cropScreen)) {
        // Runs while the crop screen is still active, so the callback finds it as the user left
        // it.
        if (backOutOfCrop) backOutOfCrop();
        setShown(o.cropScreen, false);
    } else if (shown(o.exitPopup)) {
        hidePopup(o.exitPopup);
    } else if (shown(o.videoEditingScreen)) {
        if (shown(o.SaveVideoPopup))
            setShown(o.SaveVideoPopup, false);
        else
            backToMainActivity();
    }
}

void BackNavigation::backToMainActivity() {
    // A copy, so the open question keeps the action it was asked with even if closeEditor changes
    // meanwhile.
    std::function<void()> close = closeEditor;
    if (!close) {
        // The dialog can outlast the controller; the reference then gives null and "Yes" does
        // nothing.
        eng::Ref<FetchServerData> owner(&owner_);
        close = [owner] {
            if (FetchServerData* o = owner.get()) o->backBtnClickToEditScreen();
        };
    }
    platform::NativeDialog::show(ConfirmTitle, ConfirmMessage, {"Yes", "No"}, [close](int button) {
        // Button 0 is the first label, "Yes"; any other answer leaves the editor open.
        if (button == 0 && close) close();
    });
}
