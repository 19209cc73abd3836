/*
 * Joins a platform video player, a texture and a mixer voice into one component. Opening starts
 * the picture and a background decode of the sound separately, so the video can run before its
 * sound is ready. Each update collects a finished decode, advances the player, copies a new frame
 * and then lines the voice up with the picture. Player events pass through relay to the scene's
 * control events and then to code listeners. The voice is shared with the mixer and is changed
 * under its mutex.
 */
#include "engine/media/MediaPlayer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/media/AudioSettings.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "platform/AudioDecoder.h"

namespace eng {

// Registered at construction, so a player on an object that was never active still relays.
MediaPlayer::MediaPlayer() {
    // The callback captures this. playerEvents_ is declared after player_ and listeners_, so it is
    // destroyed before them and the subscription ends while both still exist.
    playerEvents_ = player_.addListener(
        [this](platform::VideoPlayer&, platform::VideoEvent kind, platform::VideoError error) { relay(kind, error); });
}

MediaPlayer::~MediaPlayer() { AudioMixer::unregisterVoice(voice_); }

void MediaPlayer::openMediaPath(const std::string& path, bool autoPlay) {
    mediaPath = path;
    openMedia(autoPlay);
}

void MediaPlayer::openMedia(bool autoPlay) {
    if (mediaPath.empty()) {
        closeMedia();
        return;
    }
    player_.open(mediaPath, autoPlay);
    startSoundDecode();
}

void MediaPlayer::closeMedia() {
    player_.close();
    // Marks the player's current version as shown, so the next update does not take the closing
    // itself for a new frame. The texture keeps its last picture.
    shownVersion_ = player_.frameVersion();
    // Letting go of the task means a decode still under way can no longer hand its sound to this
    // player.
    soundTask_.reset();
    sound_.reset();
    std::lock_guard lock(AudioMixer::voiceMutex());
    silence();
    voice_->clip.reset();
}

// The whole track is decoded at the mixer's rate in stereo, so the voice plays it sample for
// sample; a file without an audio stream is an ordinary silent video.
void MediaPlayer::startSoundDecode() {
    sound_.reset();
    {
        std::lock_guard lock(AudioMixer::voiceMutex());
        silence();
        voice_->clip.reset();
    }
    // The worker gets copies of the path and rate and never touches the component, which may open
    // another file or be destroyed meanwhile.
    const std::string path = mediaPath;
    const int rate = AudioSettings::outputSampleRate();
    soundTask_ = BackgroundTask<DecodedSound>::run([path, rate] {
        DecodedSound result;
        try {
            platform::DecodedAudio audio = platform::decodeAudioFile(path, rate, AudioMixer::kOutputChannels);
            result.clip = AudioClip::fromSamples(path, std::move(audio.samples), audio.channels, audio.sampleRate);
        } catch (const platform::MediaError& e) {
            // A MediaError travels as a reason in an ordinary result, which takeDecodedSound logs
            // at debug level; a failed task gets a warning there instead.
            result.noSoundReason = e.what();
        }
        return result;
    });
}

void MediaPlayer::takeDecodedSound() {
    if (!soundTask_ || !soundTask_->isDone()) return;
    // Moving the task out empties soundTask_, so each result is handled once, whichever way this
    // method returns.
    auto task = std::move(soundTask_);
    if (task->failed()) {
        spdlog::warn("video '{}': its sound cannot be decoded: {}", mediaPath, task->errorText());
        return;
    }
    DecodedSound& decoded = task->get();
    if (!decoded.clip) {
        spdlog::debug("video '{}' plays without sound: {}", mediaPath, decoded.noSoundReason);
        return;
    }
    sound_ = std::move(decoded.clip);
    std::lock_guard lock(AudioMixer::voiceMutex());
    voice_->clip = sound_;
    // The decode may finish in mid-playback, so the next followPlayerWithSound must first move the
    // voice to the picture's time.
    voiceFollowing_ = false;
}

double MediaPlayer::soundTimeSeconds() const {
    std::lock_guard lock(AudioMixer::voiceMutex());
    return sound_ ? voice_->position / sound_->frequency() : 0;
}

bool MediaPlayer::soundPlaying() const {
    std::lock_guard lock(AudioMixer::voiceMutex());
    return voice_->clip && voice_->playing && !voice_->paused;
}

// Keeps the voice's position but clears voiceFollowing_, so the next audible update places the
// voice afresh.
void MediaPlayer::silence() {
    voice_->playing = false;
    voice_->paused = false;
    voiceFollowing_ = false;
}

// The picture's clock leads; the voice is put where the picture is whenever it starts after a
// pause, a seek or a stall, or drifts too far.
void MediaPlayer::followPlayerWithSound() {
    if (!sound_) return;  // silent videos never touch the mixer's lock
    std::lock_guard lock(AudioMixer::voiceMutex());
    voice_->volume = muted ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    // A stalled player counts as silent, so the sound waits along with the picture.
    const bool audible = player_.isPlaying() && !player_.isStalled() && isActiveAndEnabled();
    if (!audible) {
        silence();
        return;
    }
    const double videoSeconds = player_.currentTimeMs() / 1000.0;
    const double voiceSeconds = voice_->position / sound_->frequency();
    // With the picture at 2.00 s, a voice at 2.05 s is left alone, as small corrections would be
    // heard as jumps. At 2.10 s the gap exceeds 0.08 s, and a 44100 Hz clip is moved to frame
    // 88200.
    if (!voiceFollowing_ || std::abs(voiceSeconds - videoSeconds) > kMaxAudioDriftSeconds) {
        voice_->position = std::clamp(videoSeconds * sound_->frequency(), 0.0, static_cast<double>(sound_->samples()));
        voiceFollowing_ = true;
    }
    voice_->playing = true;
    voice_->paused = false;
}

// The order matters: a sound decoded since the last update can start in this one, and the voice is
// compared with the player's time after it has advanced. Events raised during the player's update
// may already have shown the frame; the version check then avoids a second copy.
void MediaPlayer::update() {
    takeDecodedSound();
    player_.update(Time::deltaTime());
    if (player_.frameVersion() != shownVersion_) showFrame();
    followPlayerWithSound();
}

void MediaPlayer::onEnable() { AudioMixer::registerVoice(voice_); }

void MediaPlayer::onDisable() {
    {
        // The inner block releases the voice lock before unregisterVoice is called.
        std::lock_guard lock(AudioMixer::voiceMutex());
        silence();
    }
    AudioMixer::unregisterVoice(voice_);
}

void MediaPlayer::showFrame() {
    // Noted before the null check, so a version without a picture is not tried again on every
    // update.
    shownVersion_ = player_.frameVersion();
    const platform::VideoPicture* frame = player_.currentFrame();
    if (!frame) return;
    if (!texture_ || texture_->width() != frame->width || texture_->height() != frame->height) {
        texture_ = std::make_shared<Texture2D>(frame->width, frame->height, frame->rgba, "video frame");
        texture_->generateMipmaps = false;  // rewritten every frame
    } else {
        texture_->mutablePixels() = frame->rgba;
    }
    // Looked up and assigned for each new frame, so a changed target or a texture replaced after a
    // size change reaches the image.
    RawImage* image = target ? target.get() : getComponent<RawImage>();
    if (image) image->texture = texture_;
}

void MediaPlayer::relay(platform::VideoEvent kind, platform::VideoError error) {
    using platform::VideoEvent;
    // The texture is brought up to date first, so listeners of the first frame see it.
    if (player_.frameVersion() != shownVersion_) showFrame();
    switch (kind) {
    case VideoEvent::ReadyToPlay: onReadyToPlay.invoke(); break;
    case VideoEvent::Started: onStarted.invoke(); break;
    case VideoEvent::FirstFrameReady: onFirstFrameReady.invoke(); break;
    case VideoEvent::FinishedPlaying: onFinishedPlaying.invoke(); break;
    case VideoEvent::Error:
        spdlog::error("video '{}' cannot be played: {}", mediaPath, player_.errorText());
        onError.invoke();
        break;
    }
    // Code listeners run after the scene's control event of the same kind, and also receive the
    // error value, which the control events do not carry.
    listeners_.raise(*this, kind, error);
}

Subscription MediaPlayer::addEventListener(Listener listener) { return listeners_.add(std::move(listener)); }

void MediaPlayer::onDestroy() {
    // Closing empties the voice and drops the decode task before the voice leaves the mixer.
    closeMedia();
    AudioMixer::unregisterVoice(voice_);
}

}  // namespace eng
