#pragma once
// Registers the audio components (AudioSource, AudioListener) for scene files.

namespace eng {
void registerAudioComponents();
}
