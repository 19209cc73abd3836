#pragma once
// Shows the platform's toasts in the scene: the label gets the toast's text and the object is
// shown for 2 seconds (short) or 3.5 seconds (long), fading out over its last quarter second.
// It listens to the toasts shown (platform::Toast::subscribe) while it exists.

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace eng {

class ToastOverlay : public Component {
    GLIMMORA_COMPONENT(ToastOverlay)
public:
    Ref<GameObject> panel;  // shown while a toast is up
    Ref<Text> label;
    static constexpr double ShortSeconds = 2.0, LongSeconds = 3.5, FadeSeconds = 0.25;

    void show(const std::string& text, bool longDuration);
    void awake() override;
    void onDestroy() override;
    void update() override;

    static void reflect(TypeBuilder<ToastOverlay>& t) {
        t.field("panel", &ToastOverlay::panel).field("label", &ToastOverlay::label);
    }

private:
    double remaining_ = 0;
    Subscription shown_;
};

}  // namespace eng
