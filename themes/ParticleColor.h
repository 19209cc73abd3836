#pragma once
// Colours the live particles of a particle system with the colour a beat colour reactor shows:
// after every frame's updates each live particle's start colour becomes the colour of the image
// on `SyncColor`'s object.

#include <vector>

#include "beats/AudioSyncColor.h"
#include "engine/Reflection.h"
#include "engine/effects/ParticleSystem.h"

class ParticleColor : public eng::Component {
    GLIMMORA_COMPONENT(ParticleColor)
public:
    eng::Ref<eng::ParticleSystem> m_System;
    eng::Ref<AudioSyncColor> SyncColor;
    // The live particles of the frame, as large as the system's maximum count.
    std::vector<eng::Particle> m_Particles;
    eng::Color lastColor;

    void lateUpdate() override;

    static void reflect(eng::TypeBuilder<ParticleColor>& t) {
        t.field("m_System", &ParticleColor::m_System).field("SyncColor", &ParticleColor::SyncColor);
    }
};
