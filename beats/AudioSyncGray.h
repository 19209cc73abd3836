#pragma once
// Drives the effect factor of a UI effect (for instance the grey amount) to `beatScale` on
// every beat, then sets it to 1 when the beat tween ends.

#include "beats/AudioSyncer.h"
#include "engine/ui/UIEffect.h"

class AudioSyncGray : public AudioSyncer {
    GLIMMORA_COMPONENT(AudioSyncGray)
public:
    float beatScale = 0;
    eng::Ref<eng::UIEffect> _effect;

    void OnBeat() override;
    void settleAtRest() override;

    static void reflect(eng::TypeBuilder<AudioSyncGray>& t) {
        reflectSyncer(t);
        t.field("beatScale", &AudioSyncGray::beatScale).field("_effect", &AudioSyncGray::_effect);
    }

private:
    eng::Routine MoveToScale(float target);
};
