#pragma once
// A component that plays an audio clip through the mixer.
//
// Fields from the scene: volume (0..1), loop, playOnAwake (play the clip whenever the source is
// enabled). The clip is set by code. Playback position is kept in sample frames of the clip, so
// time() and setTime() are exact at the clip's rate. A source that reaches its clip's end (not
// looping) or its scheduled end stops by itself: isPlaying() turns false and the time returns
// to 0. Disabling the source stops it. Volume and loop changes reach the mixer at Play and at
// each late update. Main thread.

#include <memory>

#include "engine/media/AudioClip.h"
#include "engine/media/AudioMixer.h"
#include "engine/Reflection.h"

namespace eng {

class AudioSource : public Component {
    GLIMMORA_COMPONENT(AudioSource)
public:
    float volume = 1;
    bool loop = false;
    bool playOnAwake = true;

    AudioSource();
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // Stops the source when the clip changes.
    void setClip(std::shared_ptr<AudioClip> clip);

    // From the current time, or from the start after Stop or the clip's end.
    void play();
    void stop();
    void pause();
    void unPause();
    bool isPlaying() const;

    // Playback position in seconds; setting it is clamped to the clip.
    float time() const;
    void setTime(float seconds);
    std::int64_t timeSamples() const;
    void setTimeSamples(std::int64_t frames);

    // Stops playback at this time of the audio clock (AudioSettings::dspTime()), to the
    // sample. A time already passed stops it at the next mix.
    void setScheduledEndTime(double dspTime);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void lateUpdate() override;

    static void reflect(TypeBuilder<AudioSource>& t) {
        t.field("volume", &AudioSource::volume)
            .field("loop", &AudioSource::loop)
            .field("playOnAwake", &AudioSource::playOnAwake)
            .method("play", &AudioSource::play)
            .method("stop", &AudioSource::stop)
            .method("pause", &AudioSource::pause)
            .method("unPause", &AudioSource::unPause);
    }

private:
    void syncSettings();  // under the voice lock
    std::shared_ptr<AudioClip> clip_;
    std::shared_ptr<AudioVoice> voice_;
};

}  // namespace eng
