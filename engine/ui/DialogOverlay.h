#pragma once
// Shows the platform's open dialogs in the scene, one at a time (the earliest first): the panel
// gets the dialog's title and message, one button per answer (the rest hidden), and a tap on a
// button answers the dialog with it. The frame loop, playback and animations go on behind it.
// Each button object carries a Button and a Text child named "Label".

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/ui/Text.h"

namespace eng {

class DialogOverlay : public Component {
    GLIMMORA_COMPONENT(DialogOverlay)
public:
    Ref<GameObject> panel;  // shown while a dialog is open
    Ref<Text> title, message;
    std::vector<Ref<GameObject>> buttons;

    // The dialog on show (its index in the dialog history), if any.
    std::optional<std::size_t> shown() const { return shown_; }

    void awake() override;
    void onDestroy() override { clicks_.clear(); }
    void update() override;

    static void reflect(TypeBuilder<DialogOverlay>& t) {
        t.field("panel", &DialogOverlay::panel)
            .field("title", &DialogOverlay::title)
            .field("message", &DialogOverlay::message)
            .field("buttons", &DialogOverlay::buttons);
    }

private:
    void present(std::optional<std::size_t> record);
    std::optional<std::size_t> shown_;
    std::vector<Subscription> clicks_;
};

}  // namespace eng
