#pragma once
// The ears of the scene: the output mix is what the listener hears. It carries the master
// volume and gives the spectrum and the samples of the mixed output; the recorder's audio input
// records through it.

#include <atomic>
#include <span>

#include "engine/media/AudioSettings.h"
#include "engine/Reflection.h"
#include "platform/SpectrumAnalyzer.h"

namespace eng {

class AudioListener : public Component {
    GLIMMORA_COMPONENT(AudioListener)
public:
    // Master volume applied to the whole mix, 0..1 (clamped).
    static float volume() { return AudioState::current().volume.load(std::memory_order_relaxed); }
    static void setVolume(float v) {
        AudioState::current().volume.store(v < 0 ? 0 : (v > 1 ? 1 : v), std::memory_order_relaxed);
    }

    // The running mixer's spectrum and output samples (zeros without a mixer). Main thread.
    static void getSpectrumData(std::span<float> out, int channel, platform::SpectrumWindow window);
    static void getOutputData(std::span<float> out, int channel);

    static void reflect(TypeBuilder<AudioListener>&) {}
};

}  // namespace eng
