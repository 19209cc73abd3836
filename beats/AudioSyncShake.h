#pragma once
// Shakes its object on every beat: for the length of the beat tween each frame puts the object
// at a random offset of up to `magnitude` in x and y (z −10), with the UI effects' effect factor
// at 0; after the beat the effects go to `grayScaleVal` and the position eases back to
// `restScale` (unless `onlyGray`).

#include <random>
#include <vector>

#include "beats/AudioSyncer.h"
#include "engine/Math.h"
#include "engine/ui/UIEffect.h"

class AudioSyncShake : public AudioSyncer {
    GLIMMORA_COMPONENT(AudioSyncShake)
public:
    float magnitude = 0;
    eng::Vec3 beatScale{};
    eng::Vec3 restScale{};
    int grayScaleVal = 0;
    bool onlyGray = false;
    eng::Ref<eng::UIEffect> _effect;
    std::vector<eng::Ref<eng::UIEffect>> _effectArr;

    void OnBeat() override;
    void OnUpdate() override;
    void settleAtRest() override;

    static void reflect(eng::TypeBuilder<AudioSyncShake>& t) {
        reflectSyncer(t);
        t.field("magnitude", &AudioSyncShake::magnitude)
            .field("beatScale", &AudioSyncShake::beatScale)
            .field("restScale", &AudioSyncShake::restScale)
            .field("grayScaleVal", &AudioSyncShake::grayScaleVal)
            .field("onlyGray", &AudioSyncShake::onlyGray)
            .field("_effect", &AudioSyncShake::_effect)
            .field("_effectArr", &AudioSyncShake::_effectArr);
    }

private:
    eng::Routine MoveToScale(eng::Vec3 target);
    void setEffectFactor(float v);
    // The same offsets in every run, from the start of playback, so the same video comes out twice.
    std::mt19937 random_{};
};
