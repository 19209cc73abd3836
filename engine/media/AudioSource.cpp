/*
 * Drives one mixer voice on behalf of a scene component. The voice's fields are read and written
 * under AudioMixer::voiceMutex(), since the mixing thread uses them too. Enabling registers the
 * voice, and disabling stops it before unregistering it. Playback calls change the voice at once,
 * while edits to the public volume and loop fields wait for play or the next late update.
 */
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

// Leaves the position alone, so playback goes on from wherever it stands. Any scheduled end is
// cleared, so setScheduledEndTime has to be called after play.
void AudioSource::play() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    if (!clip_) return;
    syncSettings();
    voice_->playing = true;
    voice_->paused = false;
    voice_->scheduledEnd = -1;
}

void AudioSource::stop() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    voice_->playing = false;
    voice_->paused = false;
    voice_->position = 0;
    voice_->scheduledEnd = -1;
}

void AudioSource::pause() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    if (voice_->playing) voice_->paused = true;
}

void AudioSource::unPause() {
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
    // The upper bound is the clip's length, one past its last frame; without a clip the position
    // becomes 0.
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
    // No lock is held here because setTimeSamples takes the same mutex itself. For a 44100 Hz
    // clip, 1.5 s becomes frame 66150.
    setTimeSamples(static_cast<std::int64_t>(std::llround(static_cast<double>(seconds) * clip_->frequency())));
}

void AudioSource::setScheduledEndTime(double dspTime) {
    std::lock_guard lock(AudioMixer::voiceMutex());
    // At 44100 Hz, 2.5 s becomes frame 110250. Negative times become 0, which keeps them apart
    // from the -1 that play and stop store for no scheduled end.
    voice_->scheduledEnd = std::max<std::int64_t>(0, std::llround(dspTime * AudioSettings::outputSampleRate()));
}

void AudioSource::onEnable() {
    AudioMixer::registerVoice(voice_);
    if (playOnAwake && clip_) play();
}

void AudioSource::onDisable() {
    stop();
    AudioMixer::unregisterVoice(voice_);
}

void AudioSource::onDestroy() { AudioMixer::unregisterVoice(voice_); }

void AudioSource::lateUpdate() {
    std::lock_guard lock(AudioMixer::voiceMutex());
    syncSettings();
}

}  // namespace eng
