#include "engine/media/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/media/AudioSettings.h"

namespace eng {

AudioSource::AudioSource() : voice_(std::make_shared<AudioVoice>()) {}

AudioSource::~AudioSource() { AudioMixer::unregisterVoice(voice_); }

void AudioSource::syncSettings() {
    voice_->volume = std::clamp(volume, 0.0f, 1.0f);
    voice_->loop = loop;
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    std::lock_guard lock(AudioMixer::voiceMutex());
    clip_ = std::move(clip);
    voice_->clip = clip_;
    voice_->playing = false;
    voice_->paused = false;
    voice_->position = 0;
    voice_->scheduledEnd = -1;
}

void AudioSource::Play() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    if (!clip_) return;
    syncSettings();
    voice_->playing = true;
    voice_->paused = false;
    voice_->scheduledEnd = -1;
}

void AudioSource::Stop() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    voice_->playing = false;
    voice_->paused = false;
    voice_->position = 0;
    voice_->scheduledEnd = -1;
}

void AudioSource::Pause() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    if (voice_->playing) voice_->paused = true;
}

void AudioSource::UnPause() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    voice_->paused = false;
}

bool AudioSource::isPlaying() const {
    std::lock_guard lock(AudioMixer::voiceMutex());
    return voice_->playing && !voice_->paused;
}

std::int64_t AudioSource::timeSamples() const {
    std::lock_guard lock(AudioMixer::voiceMutex());
    return static_cast<std::int64_t>(voice_->position);
}

void AudioSource::setTimeSamples(std::int64_t frames) {
    std::lock_guard lock(AudioMixer::voiceMutex());
    const std::int64_t last = clip_ ? clip_->samples() : 0;
    voice_->position = static_cast<double>(std::clamp<std::int64_t>(frames, 0, last));
}

float AudioSource::time() const {
    std::lock_guard lock(AudioMixer::voiceMutex());
    if (!clip_) return 0;
    return static_cast<float>(voice_->position / clip_->frequency());
}

void AudioSource::setTime(float seconds) {
    if (!clip_) return;
    setTimeSamples(static_cast<std::int64_t>(std::llround(static_cast<double>(seconds) * clip_->frequency())));
}

void AudioSource::SetScheduledEndTime(double dspTime) {
    std::lock_guard lock(AudioMixer::voiceMutex());
    voice_->scheduledEnd = std::max<std::int64_t>(0, std::llround(dspTime * AudioSettings::outputSampleRate()));
}

void AudioSource::OnEnable() {
    AudioMixer::registerVoice(voice_);
    if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
    Stop();
    AudioMixer::unregisterVoice(voice_);
}

void AudioSource::OnDestroy() { AudioMixer::unregisterVoice(voice_); }

void AudioSource::LateUpdate() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    syncSettings();
}

}  // namespace eng
