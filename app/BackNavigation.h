#pragma once
// The device's back key, read once per frame by the main controller, and the leave-editor
// question. The key does nothing while the splash screen is on screen, while the loading
// overlay, the download popup or the render view is shown, or while a dialog waits for an
// answer; otherwise the first rule that matches the screens shown applies (creations screen,
// home screen, crop screen, exit popup, editor). The part reads the screens of the main
// controller it belongs to. "Yes" on the leave-editor question closes the editor through the
// controller (backBtnClickToEditScreen) unless closeEditor is set; backOutOfCrop, when set, runs
// before the crop screen hides.

#include <functional>

#include "engine/GameObject.h"
#include "engine/Object.h"

class FetchServerData;

class BackNavigation {
public:
    static constexpr const char* ConfirmTitle = "Confirm Back?";
    static constexpr const char* ConfirmMessage = "All your unsaved video progress will be lost.";

    explicit BackNavigation(FetchServerData& owner) : owner_(owner) {}

    // What "Yes" on the leave-editor question and the back key on the crop screen do besides.
    std::function<void()> closeEditor, backOutOfCrop;

    // Once per frame.
    void update();
    // The back key went down: applies the first matching rule.
    void onBack();
    // Asks whether to leave the editor; playback goes on while the question is open.
    void backToMainActivity();

private:
    bool blocked() const;
    FetchServerData& owner_;
};
