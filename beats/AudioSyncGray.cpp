#include "beats/AudioSyncGray.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"

void AudioSyncGray::OnBeat() {
    AudioSyncer::OnBeat();
    restartTween(MoveToScale(beatScale), "MoveToScale");
}

void AudioSyncGray::settleAtRest() {
    AudioSyncer::settleAtRest();
    if (auto* e = _effect.get()) e->effectFactor = 1;
}

// Without an effect there is nothing to drive: the beat ends at once. std::lerp reaches the
// target exactly at the end, so the exact end test always ends the tween.
eng::Routine AudioSyncGray::MoveToScale(float target) {
    if (auto* e = _effect.get()) {
        const float start = e->effectFactor;
        float current = start;
        float clock = 0;
        while (current != target) {
            // The clock advances first, so the beat already shows in the frame it was heard in.
            clock += static_cast<float>(eng::Time::unscaledDeltaTime());
            current = std::lerp(start, target, std::clamp(clock / timeToBeat, 0.0f, 1.0f));
            if (auto* live = _effect.get()) live->effectFactor = current;
            co_await eng::NextFrame{};
        }
    }
    if (auto* e = _effect.get()) e->effectFactor = 1;
    m_isBeat = false;
}
