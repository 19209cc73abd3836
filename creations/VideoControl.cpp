/*
 * Keeps one inline video in step with its button through two flags. update pauses the player once
 * playback has moved past zero and clears first, so this happens once. The player's finish event
 * sets IsFinish, and the next tap rewinds, plays and clears it.
 */
#include "creations/VideoControl.h"

#include <spdlog/spdlog.h>

void VideoControl::awake() {
    eng::GameObject* card = gameObject();
    if (card->childCount() < 4) {
        spdlog::error("video card {} needs its player as third and its button as fourth child", card->path());
        return;
    }
    mediaPlayer = eng::Ref<eng::MediaPlayer>(card->child(2)->getComponent<eng::MediaPlayer>());
    button = eng::Ref<eng::Button>(card->child(3)->getComponent<eng::Button>());
}

void VideoControl::start() {
    // The listeners reach the component through a Ref tested at each call, not through a bare
    // this.
    eng::Ref<VideoControl> self(this);
    if (eng::MediaPlayer* p = mediaPlayer.get())
        playerEvents_ = p->addEventListener([self](eng::MediaPlayer&, platform::VideoEvent kind, platform::VideoError) {
            if (VideoControl* me = self.get(); me && kind == platform::VideoEvent::FinishedPlaying) me->IsFinish = true;
        });
    if (eng::Button* b = button.get())
        clicks_ = b->onClick.addListener([self] {
            if (VideoControl* me = self.get()) me->onButtonClick();
        });
}

void VideoControl::update() {
    eng::MediaPlayer* p = mediaPlayer.get();
    if (first && p && p->currentTimeMs() > 0) {
        p->pause();
        first = false;
    }
}

void VideoControl::onButtonClick() {
    eng::MediaPlayer* p = mediaPlayer.get();
    if (!p) return;
    // Checked before isPlaying, so a finished video restarts from the beginning instead of
    // resuming at its end.
    if (IsFinish) {
        p->rewind();
        p->play();
        IsFinish = false;
    } else if (p->isPlaying()) {
        p->pause();
    } else {
        p->play();
    }
}
