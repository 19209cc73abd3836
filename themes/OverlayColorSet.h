#pragma once
// The overlay colours a template asks for (the editor gives `beatColors` and `restColor` to its
// overlay background when it opens the template), and the template's animators that stand still
// with the editor's playback: while enabled and only when `animators` is not empty, a stop sets
// every animator's speed to 0 and a start sets it to 1 and enables it.

#include <vector>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/animation/Animator.h"

class OverlayColorSet : public eng::Component {
    GLIMMORA_COMPONENT(OverlayColorSet)
public:
    std::vector<eng::Color> beatColors;
    eng::Color restColor;
    std::vector<eng::Ref<eng::Animator>> animators;

    void onEnable() override;
    void onDisable() override;

    static void reflect(eng::TypeBuilder<OverlayColorSet>& t) {
        t.field("beatColors", &OverlayColorSet::beatColors)
            .field("restColor", &OverlayColorSet::restColor)
            .field("animators", &OverlayColorSet::animators);
    }

private:
    void onSongPaused(bool paused);
    eng::Subscription songPaused_;
};
