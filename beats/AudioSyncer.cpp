/*
 * Finds beats by comparing this frame's music level with the last one, and holds the beat state
 * and the single tween that derived reactors build on.
 */
#include "beats/AudioSyncer.h"

#include <algorithm>

#include "beats/AudioSpectrum.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

void AudioSyncer::OnBeat() {
    m_timer = 0;
    m_isBeat = true;
}

void AudioSyncer::OnUpdate() {
    m_previousAudioValue = m_audioValue;
    m_audioValue = AudioSpectrum::currentLevel();
    const bool fell = m_previousAudioValue > bias && m_audioValue <= bias;
    const bool rose = m_previousAudioValue <= bias && m_audioValue > bias;
    // A crossing within timeStep of the last beat is dropped, not postponed: the next frame
    // compares newer levels.
    if ((fell || rose) && m_timer > timeStep) OnBeat();
    m_timer += static_cast<float>(eng::Time::unscaledDeltaTime());
}

void AudioSyncer::settleAtRest() {
    tween_.stop();
    m_isBeat = false;
    m_timer = 0;
    m_previousAudioValue = 0;
    m_audioValue = 0;
}

void AudioSyncer::settleAllAtRest(const eng::GameObject& root) {
    for (AudioSyncer* reactor : root.getComponentsInChildren<AudioSyncer>())
        if (reactor->enabled()) reactor->settleAtRest();
}

float AudioSyncer::restStep() const {
    // With restSmoothTime 2 and a 0.02 s frame this is 0.04 of the remaining gap; the clamp keeps
    // a long frame from overshooting rest.
    return std::clamp(restSmoothTime * static_cast<float>(eng::Time::unscaledDeltaTime()), 0.0f, 1.0f);
}

void AudioSyncer::restartTween(eng::Routine routine, const char* name) {
    tween_.stop();
    tween_ = startRoutine(std::move(routine), name);
}
