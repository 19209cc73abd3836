#pragma once
// The base of the reactors that drive a vector of their object's transform (the local scale or
// the local position): on every beat the vector tweens to `beatScale`, then eases back to
// `restScale`. With a UI effect set, the effect reacts too: its colour factor with `flashing`
// (the reactor says which values it takes during a beat and after it), else its effect factor
// (0 during the beat, `grayScaleVal` after it). With `onlyGray` the vector is left alone and only
// the effect reacts.

#include "beats/AudioSyncer.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/ui/UIEffect.h"

class AudioSyncTransform : public AudioSyncer {
public:
    bool flashing = false;
    eng::Vec3 beatScale{};
    eng::Vec3 restScale{};
    int grayScaleVal = 0;
    bool onlyGray = false;
    eng::Ref<eng::UIEffect> _effect;

    void OnBeat() override;
    void OnUpdate() override;
    void settleAtRest() override;

protected:
    // The colour factors of a flashing effect, during a beat and after it.
    struct Flash {
        float during, after;
    };
    AudioSyncTransform(eng::Vec3 eng::Transform::*vector, Flash flash, eng::Vec3 beat, eng::Vec3 rest)
        : beatScale(beat), restScale(rest), vector_(vector), flash_(flash) {}

    template <class T>
    static void reflectTransform(eng::TypeBuilder<T>& t) {
        reflectSyncer(t);
        t.field("flashing", static_cast<bool T::*>(&AudioSyncTransform::flashing))
            .field("beatScale", static_cast<eng::Vec3 T::*>(&AudioSyncTransform::beatScale))
            .field("restScale", static_cast<eng::Vec3 T::*>(&AudioSyncTransform::restScale))
            .field("grayScaleVal", static_cast<int T::*>(&AudioSyncTransform::grayScaleVal))
            .field("onlyGray", static_cast<bool T::*>(&AudioSyncTransform::onlyGray))
            .field("_effect", static_cast<eng::Ref<eng::UIEffect> T::*>(&AudioSyncTransform::_effect));
    }

private:
    eng::Vec3 eng::Transform::*vector_;
    Flash flash_;

    eng::Vec3& vector() { return gameObject()->transform.*vector_; }
    // Sets the effect (when there is one) to its state during a beat or after it.
    void react(bool inBeat);
    eng::Routine MoveToScale(eng::Vec3 target);
};
