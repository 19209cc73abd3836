#pragma once
// Moves its object's local position to `beatScale` on every beat and eases it back to
// `restScale`; with a UI effect set, the effect's colour factor (with `flashing`) or effect
// factor (else) is 0 during the beat and 0.4 or `grayScaleVal` after it. With `onlyGray` the
// position is left alone.

#include "beats/AudioSyncer.h"
#include "engine/Math.h"
#include "engine/ui/UIEffect.h"

class AudioSyncPosition : public AudioSyncer {
    GLIMMORA_COMPONENT(AudioSyncPosition)
public:
    bool flashing = false;
    eng::Vec3 beatScale{};
    eng::Vec3 restScale{};
    int grayScaleVal = 0;
    bool onlyGray = false;
    eng::Ref<eng::UIEffect> _effect;

    void OnBeat() override;
    void OnUpdate() override;

    static void reflect(eng::TypeBuilder<AudioSyncPosition>& t) {
        reflectSyncer(t);
        t.field("flashing", &AudioSyncPosition::flashing)
            .field("beatScale", &AudioSyncPosition::beatScale)
            .field("restScale", &AudioSyncPosition::restScale)
            .field("grayScaleVal", &AudioSyncPosition::grayScaleVal)
            .field("onlyGray", &AudioSyncPosition::onlyGray)
            .field("_effect", &AudioSyncPosition::_effect);
    }

private:
    eng::Routine MoveToScale(eng::Vec3 target);
};
