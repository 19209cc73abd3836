#pragma once
// Moves its object's local position to `beatScale` on every beat and eases it back to
// `restScale` (see AudioSyncTransform); a flashing effect's colour factor is 0 during the beat
// and 0.4 after it.

#include "beats/AudioSyncTransform.h"

class AudioSyncPosition : public AudioSyncTransform {
    GLIMMORA_COMPONENT(AudioSyncPosition)
public:
    AudioSyncPosition() : AudioSyncTransform(&eng::Transform::localPosition, {0.0f, 0.4f}, {}, {}) {}

    static void reflect(eng::TypeBuilder<AudioSyncPosition>& t) { reflectTransform(t); }
};
