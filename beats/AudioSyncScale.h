#pragma once
// Pulses its object's local scale to `beatScale` on every beat and eases it back to
// `restScale` (see AudioSyncTransform); a flashing effect's colour factor is 0.4 during the beat
// and 0 after it.

#include "beats/AudioSyncTransform.h"

class AudioSyncScale : public AudioSyncTransform {
    GLIMMORA_COMPONENT(AudioSyncScale)
public:
    AudioSyncScale() : AudioSyncTransform(&eng::Transform::localScale, {0.4f, 0.0f}, {1.1f, 1.1f, 1.1f}, {1, 1, 1}) {}

    static void reflect(eng::TypeBuilder<AudioSyncScale>& t) { reflectTransform(t); }
};
