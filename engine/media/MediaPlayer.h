#pragma once
// The platform's video player as a component: opens mediaPath, advances the player's clock by
// the frame's scaled time in update (so headless runs on the virtual clock are deterministic),
// copies each new frame into a texture shown by the target raw image, and raises the player's
// events both as control events (bound in the scene) and to listeners added by code. Events
// arrive on the main thread, inside this component's Update. Closing happens on destroy.
//
// The video's sound: opening also decodes the file's audio track on a worker into a clip that
// plays through the mixer in step with the picture. The voice follows the player's clock: it
// plays while the player plays (and not while the player waits for its decoder), and is moved
// to the player's time when playback starts, after a seek, or when the two drift apart by more
// than kMaxAudioDriftSeconds (the sound card's clock and the frame clock differ in the window).
// A video without sound plays silently. Disabling the component silences it.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/media/AudioClip.h"
#include "engine/media/AudioMixer.h"
#include "engine/BackgroundTask.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "platform/VideoPlayer.h"

namespace eng {

class MediaPlayer : public Component {
    GLIMMORA_COMPONENT(MediaPlayer)
public:
    using Listener = std::function<void(MediaPlayer&, platform::VideoEvent, platform::VideoError)>;

    static constexpr double kMaxAudioDriftSeconds = 0.08;

    MediaPlayer();
    ~MediaPlayer() override;

    // An absolute file path, set before openMedia().
    std::string mediaPath;
    // Where the frames are shown; unset: the raw image on this object, if any.
    Ref<RawImage> target;
    // The sound's volume (0..1) and whether it is heard at all.
    float volume = 1;
    bool muted = false;
    ControlEvent<> onReadyToPlay, onStarted, onFirstFrameReady, onFinishedPlaying, onError;

    // Opens mediaPath; an empty path closes instead. The outcome arrives as an event.
    void openMedia(bool autoPlay);
    void openMediaPath(const std::string& path, bool autoPlay);
    void closeMedia();
    void play() { player_.play(); }
    void pause() { player_.pause(); }
    void stop() { player_.stop(); }
    void rewind() { player_.rewind(); }
    void seek(double ms) { player_.seek(ms); }

    bool hasMedia() const { return player_.hasMedia(); }
    bool isPlaying() const { return player_.isPlaying(); }
    bool isFinished() const { return player_.isFinished(); }
    double currentTimeMs() const { return player_.currentTimeMs(); }
    double durationMs() const { return player_.durationMs(); }
    bool isBuffering() const { return player_.isBuffering(); }
    double bufferingProgress() const { return player_.bufferingProgress(); }
    int bufferedRangeCount() const { return player_.bufferedRangeCount(); }
    std::pair<double, double> bufferedRangeMs(int index) const { return player_.bufferedRangeMs(index); }
    const std::string& errorText() const { return player_.errorText(); }
    // The decoded sound of the open video; null while decoding or for a video without sound.
    const std::shared_ptr<AudioClip>& soundClip() const { return sound_; }
    // Where the sound is, in seconds of the video, and whether it is being heard.
    double soundTimeSeconds() const;
    bool soundPlaying() const;

    // The texture of the current frame; null before the first frame. It is replaced only when
    // the picture size changes, otherwise its pixels are rewritten (its version() changes).
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }

    // Registered while the returned subscription is held.
    [[nodiscard]] Subscription addEventListener(Listener listener);

    void update() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void reflect(TypeBuilder<MediaPlayer>& t) {
        t.field("mediaPath", &MediaPlayer::mediaPath)
            .field("target", &MediaPlayer::target)
            .field("volume", &MediaPlayer::volume)
            .field("muted", &MediaPlayer::muted)
            .field("onReadyToPlay", &MediaPlayer::onReadyToPlay)
            .field("onStarted", &MediaPlayer::onStarted)
            .field("onFirstFrameReady", &MediaPlayer::onFirstFrameReady)
            .field("onFinishedPlaying", &MediaPlayer::onFinishedPlaying)
            .field("onError", &MediaPlayer::onError)
            .method("openMedia", &MediaPlayer::openMedia)
            .method("play", &MediaPlayer::play)
            .method("pause", &MediaPlayer::pause)
            .method("stop", &MediaPlayer::stop)
            .method("rewind", &MediaPlayer::rewind)
            .method("closeMedia", &MediaPlayer::closeMedia);
    }

private:
    void relay(platform::VideoEvent kind, platform::VideoError error);
    void showFrame();
    void startSoundDecode();
    void takeDecodedSound();
    void followPlayerWithSound();
    void silence();  // under the voice lock

    struct DecodedSound {
        std::shared_ptr<AudioClip> clip;
        std::string noSoundReason;  // why there is no clip
    };

    platform::VideoPlayer player_;
    std::shared_ptr<Texture2D> texture_;
    std::uint64_t shownVersion_ = 0;
    ListenerList<MediaPlayer&, platform::VideoEvent, platform::VideoError> listeners_;
    Subscription playerEvents_;  // this component's own listener on player_
    std::shared_ptr<BackgroundTask<DecodedSound>> soundTask_;
    std::shared_ptr<AudioClip> sound_;
    std::shared_ptr<AudioVoice> voice_ = std::make_shared<AudioVoice>();
    bool voiceFollowing_ = false;  // the voice was moved to the player's time since playback began
};

}  // namespace eng
