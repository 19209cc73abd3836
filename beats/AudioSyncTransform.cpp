/*
 * Runs the beat tween and the return to rest for one transform vector, chosen by member pointer.
 * OnBeat starts MoveToScale, which drives the vector and the effect until it clears m_isBeat; from
 * then on OnUpdate closes part of the remaining gap each frame. Settling writes the rest state
 * directly.
 */
#include "beats/AudioSyncTransform.h"

#include <algorithm>

#include "beats/BeatMath.h"
#include "engine/Time.h"

void AudioSyncTransform::OnBeat() {
    AudioSyncer::OnBeat();
    restartTween(MoveToScale(beatScale), "MoveToScale");
}

void AudioSyncTransform::OnUpdate() {
    AudioSyncer::OnUpdate();
    if (m_isBeat || onlyGray) return;
    auto& v = vector();
    v = v + (restScale - v) * restStep();
}

void AudioSyncTransform::settleAtRest() {
    AudioSyncer::settleAtRest();
    react(false);
    if (!onlyGray) vector() = restScale;
}

void AudioSyncTransform::react(bool inBeat) {
    auto* e = _effect.get();
    if (!e) return;
    if (flashing)
        e->colorFactor = inBeat ? flash_.during : flash_.after;
    else
        e->effectFactor = inBeat ? 0.0f : static_cast<float>(grayScaleVal);
}

eng::Routine AudioSyncTransform::MoveToScale(eng::Vec3 target) {
    const eng::Vec3 start = vector();
    eng::Vec3 current = start;
    float clock = 0;
    while (beats::sqrDistance(current, target) > beats::arrivedSqr) {
        // The clock advances first, so the beat already shows in the frame it was heard in.
        clock += static_cast<float>(eng::Time::unscaledDeltaTime());
        // Progress is kept in this local, not read back from the transform, so with onlyGray the
        // loop still ends although the vector never moves.
        current = beats::lerp(start, target, std::clamp(clock / timeToBeat, 0.0f, 1.0f));
        react(true);
        if (!onlyGray) vector() = current;
        co_await eng::NextFrame{};
    }
    react(false);
    m_isBeat = false;
}
