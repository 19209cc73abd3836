/*
 * Drives the platform player and carries its pictures and events into the scene. Update advances
 * the player, whose events come back through relay; relay refreshes the texture, invokes the
 * matching control event and then calls the code listeners. Both Update and relay compare the
 * player's frame version with shownVersion_, so a picture already copied by one is not copied
 * again by the other.
 */
#include "engine/MediaPlayer.h"

#include <spdlog/spdlog.h>

#include "engine/Log.h"
#include "engine/Time.h"

namespace eng {

// Registered at construction, so a player on an object that was never active still relays.
MediaPlayer::MediaPlayer() {
    player_.addListener([this](platform::VideoPlayer&, platform::VideoEvent kind, platform::VideoError error) {
        relay(kind, error);
    });
}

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
}

void MediaPlayer::closeMedia() {
    player_.close();
    // Taking over the version here keeps the next Update from treating the close as a new frame.
    // The texture and the image that shows it are left as they are.
    shownVersion_ = player_.frameVersion();
}

void MediaPlayer::Update() {
    player_.update(Time::deltaTime());
    if (player_.frameVersion() != shownVersion_) showFrame();
}

void MediaPlayer::showFrame() {
    // Recorded before the null check, so a version without a picture is not tried again on each
    // Update.
    shownVersion_ = player_.frameVersion();
    const platform::VideoPicture* frame = player_.currentFrame();
    if (!frame) return;
    // A change from 1280x720 to 640x360 makes a new texture; frames of equal size reuse the one
    // already there.
    if (!texture_ || texture_->width() != frame->width || texture_->height() != frame->height) {
        texture_ = std::make_shared<Texture2D>(frame->width, frame->height, frame->rgba, "video frame");
        texture_->generateMipmaps = false;  // rewritten every frame
    } else {
        texture_->mutablePixels() = frame->rgba;
    }
    // Looked up for each new frame, so a changed target takes effect with the next picture.
    RawImage* image = target ? target.get() : GetComponent<RawImage>();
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
    // Iterates over a copy because a listener may add or remove listeners. One removed during the
    // loop still gets this event, and one added waits for the next.
    auto listeners = listeners_;
    for (auto& l : listeners) l.second(*this, kind, error);
}

int MediaPlayer::addEventListener(Listener listener) {
    // Ids count up from 1 and are not reused after removal.
    listeners_.emplace_back(++lastListenerId_, std::move(listener));
    return lastListenerId_;
}

void MediaPlayer::removeEventListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void MediaPlayer::OnDestroy() { player_.close(); }

}  // namespace eng
