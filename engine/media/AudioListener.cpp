#include "engine/media/AudioListener.h"

#include <algorithm>

#include "engine/media/AudioMixer.h"

namespace eng {

void AudioListener::GetSpectrumData(std::span<float> out, int channel, platform::SpectrumWindow window) {
    if (auto* mixer = AudioMixer::current())
        mixer->GetSpectrumData(out, channel, window);
    else
        std::fill(out.begin(), out.end(), 0.0f);
}

void AudioListener::GetOutputData(std::span<float> out, int channel) {
    if (auto* mixer = AudioMixer::current())
        mixer->GetOutputData(out, channel);
    else
        std::fill(out.begin(), out.end(), 0.0f);
}

}  // namespace eng
