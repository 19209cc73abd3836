#pragma once
// Speeds a particle system's simulation up to `beatScale` on every beat and eases it back to
// `restScale`. It takes the particle system of its own object when none is set, and gives the
// object an EnableParticles (so that the particles pause with playback) when it has none.

#include "beats/AudioSyncer.h"
#include "engine/effects/ParticleSystem.h"

class PartileSync : public AudioSyncer {
    GLIMMORA_COMPONENT(PartileSync)
public:
    // The particle system's main settings as they were when the reactor started.
    eng::ParticleMain main;
    eng::Ref<eng::ParticleSystem> ps;
    float beatScale = 0;
    float restScale = 0;

    void awake() override;
    void start() override;
    void OnBeat() override;
    void OnUpdate() override;
    void settleAtRest() override;

    static void reflect(eng::TypeBuilder<PartileSync>& t) {
        reflectSyncer(t);
        t.field("ps", &PartileSync::ps)
            .field("beatScale", &PartileSync::beatScale)
            .field("restScale", &PartileSync::restScale);
    }

private:
    eng::Routine MoveToScale(float target);
};
