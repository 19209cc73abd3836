/*
 * Tweens the scale to beatScale in a coroutine on each beat and lets it drift back to restScale
 * afterwards. The two take turns: OnUpdate holds off until the coroutine clears m_isBeat.
 */
#include "beats/AudioSyncScale.h"

#include <algorithm>

#include "beats/BeatMath.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

void AudioSyncScale::OnBeat() {
    AudioSyncer::OnBeat();
    restartTween(MoveToScale(beatScale), "MoveToScale");
}

void AudioSyncScale::OnUpdate() {
    AudioSyncer::OnUpdate();
    if (m_isBeat || onlyGray) return;
    auto& s = gameObject()->transform.localScale;
    s = s + (restScale - s) * restStep();
}

eng::Routine AudioSyncScale::MoveToScale(eng::Vec3 target) {
    const eng::Vec3 start = gameObject()->transform.localScale;
    eng::Vec3 current = start;
    float clock = 0;
    while (beats::sqrDistance(current, target) > beats::arrivedSqr) {
        // The clock advances after use, so the first pass repeats the start. From 1 to 1.1 with
        // timeToBeat 0.05 and 0.02 s frames, the passes give 1, 1.04, 1.08 and 1.1.
        current = beats::lerp(start, target, std::clamp(clock / timeToBeat, 0.0f, 1.0f));
        clock += static_cast<float>(eng::Time::unscaledDeltaTime());
        if (auto* e = _effect.get()) {
            if (flashing)
                e->colorFactor = 0.4f;
            else
                e->effectFactor = 0;
        }
        if (!onlyGray) gameObject()->transform.localScale = current;
        co_await eng::NextFrame{};
    }
    if (auto* e = _effect.get()) {
        if (flashing)
            e->colorFactor = 0;
        else
            e->effectFactor = static_cast<float>(grayScaleVal);
    }
    m_isBeat = false;
}
