/*
 * Samples the output spectrum at most once per frame for each probe, whether update() or a
 * currentLevel() call comes first, and shares the result through a static level.
 */
#include "beats/AudioSpectrum.h"

#include "engine/media/AudioListener.h"
#include "engine/Time.h"

void AudioSpectrum::awake() {
    if (!_instance) _instance = eng::Ref<AudioSpectrum>(this);
}

void AudioSpectrum::start() { m_audioSpectrum.assign(bandCount, 0.0f); }

void AudioSpectrum::update() { takeReading(); }

void AudioSpectrum::takeReading() {
    // The buffer is empty until start() has sized it, so earlier calls leave the level unchanged.
    if (m_audioSpectrum.empty() || readInFrame_ == eng::Time::frameCount()) return;
    readInFrame_ = eng::Time::frameCount();
    eng::AudioListener::getSpectrumData(m_audioSpectrum, 0, platform::SpectrumWindow::Hamming);
    spectrumValue = m_audioSpectrum[0] * 100.0f;
}

float AudioSpectrum::currentLevel() {
    if (auto* probe = _instance.get(); probe && probe->isActiveAndEnabled()) probe->takeReading();
    return spectrumValue;
}

void AudioSpectrum::onDestroy() {
    // With the probe gone the level falls silent, so reactors settle at rest.
    if (_instance.get() == this) {
        _instance.reset();
        spectrumValue = 0;
    }
}
