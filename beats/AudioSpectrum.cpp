#include "beats/AudioSpectrum.h"

#include "engine/media/AudioListener.h"

void AudioSpectrum::awake() {
    if (!_instance) _instance = eng::Ref<AudioSpectrum>(this);
}

void AudioSpectrum::start() { m_audioSpectrum.assign(bandCount, 0.0f); }

void AudioSpectrum::update() {
    if (m_audioSpectrum.empty()) return;
    eng::AudioListener::getSpectrumData(m_audioSpectrum, 0, platform::SpectrumWindow::Hamming);
    spectrumValue = m_audioSpectrum[0] * 100.0f;
}

void AudioSpectrum::onDestroy() {
    // With the probe gone the level falls silent, so reactors settle at rest.
    if (_instance.get() == this) {
        _instance.reset();
        spectrumValue = 0;
    }
}
