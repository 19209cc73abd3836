/*
 * Forwards spectrum and sample requests to the current mixer. Without one the caller's span is
 * overwritten with zeros, so no values from an earlier call remain in it.
 */
#include "engine/media/AudioListener.h"

#include <algorithm>

#include "engine/media/AudioMixer.h"

namespace eng {

void AudioListener::getSpectrumData(std::span<float> out, int channel, platform::SpectrumWindow window) {
    if (auto* mixer = AudioMixer::current())
        mixer->getSpectrumData(out, channel, window);
    else
        std::fill(out.begin(), out.end(), 0.0f);
}

void AudioListener::getOutputData(std::span<float> out, int channel) {
    if (auto* mixer = AudioMixer::current())
        mixer->getOutputData(out, channel);
    else
        std::fill(out.begin(), out.end(), 0.0f);
}

}  // namespace eng
