/*
 * Makes a particle system's simulation speed follow the beat. awake finds the particle system and
 * adds the pausing component, and start copies the main settings. After that a beat's tween owns
 * the speed until it clears m_isBeat, when OnUpdate takes over and eases it to restScale.
 */
#include "beats/PartileSync.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include <spdlog/spdlog.h>

#include "engine/Time.h"

void PartileSync::awake() {
    if (!ps)
        if (auto* own = gameObject()->getComponent<eng::ParticleSystem>()) ps = eng::Ref<eng::ParticleSystem>(own);
    // EnableParticles lives with the effect components, above this folder: it is added by its
    // registered name.
    const eng::TypeInfo* follower = eng::TypeRegistry::global().find("EnableParticles");
    if (!follower) {
        spdlog::warn("PartileSync: EnableParticles is not registered; the particles will not pause with playback");
        return;
    }
    // Looks for an existing component of this type first, so the object does not get a second one.
    for (auto& c : gameObject()->components())
        if (&c->typeInfo() == follower) return;
    gameObject()->addComponent(*follower);
}

void PartileSync::start() {
    if (auto* p = ps.get()) main = p->main;
}

void PartileSync::settleAtRest() {
    AudioSyncer::settleAtRest();
    if (auto* p = ps.get()) p->main.simulationSpeed = restScale;
}

void PartileSync::OnBeat() {
    AudioSyncer::OnBeat();
    restartTween(MoveToScale(beatScale), "MoveToScale");
}

void PartileSync::OnUpdate() {
    AudioSyncer::OnUpdate();
    if (m_isBeat) return;
    if (auto* p = ps.get()) {
        float& speed = p->main.simulationSpeed;
        // At speed 3 with restScale 1 and a step of 0.04, the new speed is 2.92.
        speed = speed + (restScale - speed) * restStep();
    }
}

eng::Routine PartileSync::MoveToScale(float target) {
    if (auto* p = ps.get()) {
        const float start = p->main.simulationSpeed;
        float current = start;
        float clock = 0;
        // The exact comparison can end the loop because the clamp brings t to 1, where std::lerp
        // returns the target itself.
        while (current != target) {
            // The clock advances first, so the beat already shows in the frame it was heard in.
            clock += static_cast<float>(eng::Time::unscaledDeltaTime());
            current = std::lerp(start, target, std::clamp(clock / timeToBeat, 0.0f, 1.0f));
            // The reference is resolved again after each suspension, since the particle system may
            // have gone between frames.
            if (auto* live = ps.get()) live->main.simulationSpeed = current;
            co_await eng::NextFrame{};
        }
    }
    m_isBeat = false;
}
