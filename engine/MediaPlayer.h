#pragma once
// The platform's video player as a component: opens mediaPath, advances the player's clock by
// the frame's scaled time in Update (so headless runs on the virtual clock are deterministic),
// copies each new frame into a texture shown by the target raw image, and raises the player's
// events both as control events (bound in the scene) and to listeners added by code. Events
// arrive on the main thread, inside this component's Update. Closing happens on destroy.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "platform/VideoPlayer.h"

namespace eng {

class MediaPlayer : public Component {
    GLIMMORA_COMPONENT(MediaPlayer)
public:
    using Listener = std::function<void(MediaPlayer&, platform::VideoEvent, platform::VideoError)>;

    MediaPlayer();

    // An absolute file path, set before openMedia().
    std::string mediaPath;
    // Where the frames are shown; unset: the raw image on this object, if any.
    Ref<RawImage> target;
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

    // The texture of the current frame; null before the first frame. It is replaced only when
    // the picture size changes, otherwise its pixels are rewritten (its version() changes).
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }

    int addEventListener(Listener listener);
    void removeEventListener(int id);

    void Update() override;
    void OnDestroy() override;

    static void reflect(TypeBuilder<MediaPlayer>& t) {
        t.field("mediaPath", &MediaPlayer::mediaPath)
            .field("target", &MediaPlayer::target)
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

    platform::VideoPlayer player_;
    std::shared_ptr<Texture2D> texture_;
    std::uint64_t shownVersion_ = 0;
    std::vector<std::pair<int, Listener>> listeners_;
    int lastListenerId_ = 0;
};

}  // namespace eng
