#include "beats/AudioSyncShake.h"

#include <algorithm>

#include "beats/BeatMath.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

void AudioSyncShake::OnBeat() {
    AudioSyncer::OnBeat();
    restartTween(MoveToScale(beatScale), "MoveToScale");
}

void AudioSyncShake::OnUpdate() {
    AudioSyncer::OnUpdate();
    if (m_isBeat || onlyGray) return;
    auto& p = gameObject()->transform.localPosition;
    p = p + (restScale - p) * restStep();
}

void AudioSyncShake::settleAtRest() {
    AudioSyncer::settleAtRest();
    random_.seed(std::mt19937::default_seed);
    setEffectFactor(static_cast<float>(grayScaleVal));
    if (!onlyGray) gameObject()->transform.localPosition = restScale;
}

void AudioSyncShake::setEffectFactor(float v) {
    if (auto* e = _effect.get()) e->effectFactor = v;
    for (auto& r : _effectArr)
        if (auto* e = r.get()) e->effectFactor = v;
}

// The tween clock only decides when the shake ends; the object jumps to a fresh random offset
// each frame.
eng::Routine AudioSyncShake::MoveToScale(eng::Vec3 target) {
    const eng::Vec3 start = gameObject()->transform.localPosition;
    eng::Vec3 current = start;
    float clock = 0;
    std::uniform_real_distribution<float> unit(-1.0f, std::nextafter(1.0f, 2.0f));
    while (beats::sqrDistance(current, target) > beats::arrivedSqr) {
        // The clock advances first, so the beat already shows in the frame it was heard in.
        clock += static_cast<float>(eng::Time::unscaledDeltaTime());
        current = beats::lerp(start, target, std::clamp(clock / timeToBeat, 0.0f, 1.0f));
        const float r1 = unit(random_), r2 = unit(random_);
        gameObject()->transform.localPosition = {r1 * magnitude, r2 * magnitude, -10};
        setEffectFactor(0);
        co_await eng::NextFrame{};
    }
    setEffectFactor(static_cast<float>(grayScaleVal));
    m_isBeat = false;
}
