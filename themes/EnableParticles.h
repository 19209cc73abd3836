#pragma once
// Pauses the particle system of its own object while the editor's playback stands still and
// plays it when playback starts (EditorEvents::SongPaused), while the component is enabled.

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/effects/ParticleSystem.h"

class EnableParticles : public eng::Component {
    GLIMMORA_COMPONENT(EnableParticles)
public:
    eng::Ref<eng::ParticleSystem> ps;

    void onEnable() override;
    void start() override;
    void onDisable() override;

    static void reflect(eng::TypeBuilder<EnableParticles>& t) { t.field("ps", &EnableParticles::ps); }

private:
    void onSongPaused(bool paused);
    eng::Subscription songPaused_;
};
