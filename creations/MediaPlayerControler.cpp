/*
 * Turns a video's start and end into calls on the lent editor functions and into changes to the
 * music, play button and animator. onEnable collects the animator and state name and subscribes to
 * the player, onVideoEvent does the work, and forget drops all three.
 */
#include "creations/MediaPlayerControler.h"

namespace {

// Calling an empty std::function throws, so an unset one is skipped here.
template <class F, class... A>
void callIfSet(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

}  // namespace

void MediaPlayerControler::onEnable() {
    if (editor.videoAnimator) videoAnimator = editor.videoAnimator();
    if (editor.m_ClipName) m_ClipName = editor.m_ClipName();
    // After a disable during a recording the subscription is still held; a second one would handle
    // each event twice.
    if (eng::MediaPlayer* p = mediaPlayer.get(); p && !playerEvents_) {
        eng::Ref<MediaPlayerControler> self(this);
        playerEvents_ = p->addEventListener([self](eng::MediaPlayer&, platform::VideoEvent kind, platform::VideoError) {
            if (MediaPlayerControler* me = self.get()) me->onVideoEvent(kind);
        });
    }
}

void MediaPlayerControler::onDisable() {
    // A recording hides the editor while it runs; the video goes on driving it.
    if (editor.isStartRecord && editor.isStartRecord()) return;
    forget();
}

// Unlike a disable, this lets go even while a recording runs.
void MediaPlayerControler::onDestroy() { forget(); }

void MediaPlayerControler::forget() {
    videoAnimator.reset();
    m_ClipName.clear();
    playerEvents_.reset();
}

void MediaPlayerControler::playVideo() { callIfSet(editor.playMusicPlayer); }

void MediaPlayerControler::pauseVideo() {
    // The player is not paused here; the editor's function is called, and only while the video
    // plays.
    if (eng::MediaPlayer* p = mediaPlayer.get(); p && p->isPlaying()) callIfSet(editor.stopAllVideoActivity);
}

void MediaPlayerControler::onVideoEvent(platform::VideoEvent kind) {
    if (kind == platform::VideoEvent::FinishedPlaying) {
        callIfSet(editor.stopVideo);
        if (eng::AudioSource* s = audSource.get()) s->stop();
        if (eng::Animator* a = videoAnimator.get()) a->setEnabled(false);
        if (eng::GameObject* b = playBtn.get()) b->setActive(true);
        callIfSet(editor.BUTTON_PlayPause, true);
    } else if (kind == platform::VideoEvent::Started) {
        if (eng::AudioSource* s = audSource.get()) s->play();
        if (eng::GameObject* b = playBtn.get()) b->setActive(false);
        callIfSet(editor.BUTTON_PlayPause, false);
        if (eng::Animator* a = videoAnimator.get()) {
            // Enabled before play because the end of an earlier run left it disabled.
            a->setEnabled(true);
            if (!m_ClipName.empty()) a->play(m_ClipName, -1, 0);
        }
    }
}
