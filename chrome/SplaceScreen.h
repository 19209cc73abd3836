#pragma once
// The splash screen: destroys its own object a fixed time after it is created, uncovering the
// home screen that loaded beneath it. The back key stays inactive while it is on screen.

#include "engine/Reflection.h"

class SplaceScreen : public eng::Component {
    GLIMMORA_COMPONENT(SplaceScreen)
public:
    static constexpr double ShowSeconds = 8.0;

    void awake() override;

    static void reflect(eng::TypeBuilder<SplaceScreen>&) {}

private:
    eng::Routine removeLater();
};
