#pragma once
// Pulses its object's local scale to `beatScale` on every beat and eases it back to
// `restScale`; with a UI effect set it also flashes the effect (colour factor 0.4 during the
// beat with `flashing`, else effect factor 0 during the beat and `grayScaleVal` after it).
// With `onlyGray` the scale is left alone and only the effect reacts.

#include "beats/AudioSyncer.h"
#include "engine/Math.h"
#include "engine/ui/UIEffect.h"

class AudioSyncScale : public AudioSyncer {
    GLIMMORA_COMPONENT(AudioSyncScale)
public:
    bool flashing = false;
    eng::Vec3 beatScale{1.1f, 1.1f, 1.1f};
    eng::Vec3 restScale{1, 1, 1};
    int grayScaleVal = 0;
    bool onlyGray = false;
    eng::Ref<eng::UIEffect> _effect;

    void OnBeat() override;
    void OnUpdate() override;

    static void reflect(eng::TypeBuilder<AudioSyncScale>& t) {
        reflectSyncer(t);
        t.field("flashing", &AudioSyncScale::flashing)
            .field("beatScale", &AudioSyncScale::beatScale)
            .field("restScale", &AudioSyncScale::restScale)
            .field("grayScaleVal", &AudioSyncScale::grayScaleVal)
            .field("onlyGray", &AudioSyncScale::onlyGray)
            .field("_effect", &AudioSyncScale::_effect);
    }

private:
    eng::Routine MoveToScale(eng::Vec3 target);
};
