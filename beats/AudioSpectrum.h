#pragma once
// The one spectrum probe of the editor scene: each frame it takes the 128-band spectrum of the
// mixed audio output (channel 0, Hamming window) and publishes band 0 × 100 as the level that
// every beat reactor reads. The first probe created registers itself as _instance.
// Reactors read the level through currentLevel(), which has the probe take this frame's reading
// first if it has not yet: so every reactor acts on the same frame's level, whatever the order in
// which the scene updates them.

#include <cstdint>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflection.h"

class AudioSpectrum : public eng::Component {
    GLIMMORA_COMPONENT(AudioSpectrum)
public:
    static inline eng::Ref<AudioSpectrum> _instance;
    static inline float spectrumValue = 0;
    static constexpr int bandCount = 128;

    std::vector<float> m_audioSpectrum;
    int sprectVal = 0;

    // The level of this frame: the running probe's reading (taken now if it is still due), or
    // spectrumValue as it stands when no probe runs.
    static float currentLevel();

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void takeReading();
    std::uint64_t readInFrame_ = 0;

public:
    static void reflect(eng::TypeBuilder<AudioSpectrum>& t) { t.field("sprectVal", &AudioSpectrum::sprectVal); }
};
