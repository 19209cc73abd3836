/*
 * Plays sound through SDL. The constructor opens and starts a device in the caller's format; from
 * then on SDL's audio thread enters through the static callback, which hands each buffer to the
 * pull function. The destructor closes the device before giving up the audio subsystem.
 */
#include "platform/AudioOutput.h"

#include <stdexcept>
#include <string>

#include <SDL.h>

namespace platform {

AudioOutput::AudioOutput(int sampleRate, int channels, Pull pull)
    : rate_(sampleRate), channels_(channels), pull_(std::move(pull)) {
    // Reference-counted by SDL: the window may have initialised other subsystems already.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("SDL audio unavailable: ") + SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;  // about 23 ms at 44,100 Hz: short enough to keep sound and picture together
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        const std::string reason = SDL_GetError();
        // No destructor runs after a constructor throws, so the subsystem reference is returned
        // here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("no audio output device: " + reason);
    }
    SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::callback(void* self, unsigned char* stream, int bytes) {
    auto* out = static_cast<AudioOutput*>(self);
    // A frame is one float per channel: 8192 bytes in stereo are 8192 / 4 / 2 = 1024 frames.
    const int frames = bytes / static_cast<int>(sizeof(float)) / out->channels_;
    out->pull_(reinterpret_cast<float*>(stream), frames);
}

}  // namespace platform
