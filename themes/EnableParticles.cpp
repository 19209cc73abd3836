/*
 * Forwards playback events to a particle system; the subscription lasts from onEnable to
 * onDisable.
 */
#include "themes/EnableParticles.h"

#include "engine/GameObject.h"
#include "themes/EditorEvents.h"

void EnableParticles::onEnable() {
    songPaused_ = EditorEvents::SongPaused.subscribe([this](bool paused) { onSongPaused(paused); });
}

void EnableParticles::start() {
    // A particle system on this object replaces the one set in `ps`; without one, `ps` stays.
    if (auto* own = gameObject()->getComponent<eng::ParticleSystem>()) ps = eng::Ref<eng::ParticleSystem>(own);
}

void EnableParticles::onDisable() { songPaused_.reset(); }

void EnableParticles::onSongPaused(bool paused) {
    auto* p = ps.get();
    if (!p) return;
    if (paused)
        p->pause();
    else
        p->play();
}
