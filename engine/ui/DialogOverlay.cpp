/*
 * Follows the first open platform dialog by polling and mirrors it into the scene's panel. awake()
 * hooks up the buttons once; a tap only answers the dialog, and the panel changes when a later
 * update() sees another first dialog or none.
 */
#include "engine/ui/DialogOverlay.h"

#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "platform/NativeDialog.h"

namespace eng {

void DialogOverlay::awake() {
    if (GameObject* p = panel.get()) p->setActive(false);
    // The listeners hold a reference and look the overlay up at each tap, and the index i doubles
    // as the answer's number.
    Ref<DialogOverlay> self(this);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Button* b = buttons[i] ? buttons[i]->getComponent<Button>() : nullptr;
        if (!b) continue;
        clicks_.push_back(b->onClick.addListener([self, i] {
            DialogOverlay* o = self.get();
            if (o && o->shown_) platform::NativeDialog::answer(*o->shown_, static_cast<int>(i));
        }));
    }
}

// Polled each frame: dialogs open and close from anywhere (a script's answer, another component),
// and the overlay follows whichever is first.
void DialogOverlay::update() {
    const auto first = platform::NativeDialog::firstOpen();
    if (first != shown_) present(first);
}

void DialogOverlay::present(std::optional<std::size_t> record) {
    shown_ = record;
    GameObject* p = panel.get();
    if (!record) {
        if (p) p->setActive(false);
        return;
    }
    const auto& r = platform::NativeDialog::history()[*record];
    if (Text* t = title.get()) t->text = r.title;
    if (Text* m = message.get()) m->text = r.message;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        GameObject* b = buttons[i].get();
        if (!b) continue;
        // With three buttons and two answers, indices 0 and 1 show and 2 is hidden.
        b->setActive(i < r.buttons.size());
        if (GameObject* label = b->find("Label"); label && i < r.buttons.size())
            if (Text* t = label->getComponent<Text>()) t->text = r.buttons[i];
    }
    if (p) p->setActive(true);
}

}  // namespace eng
