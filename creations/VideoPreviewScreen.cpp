/*
 * Drives a video preview from opening to replay, with a control panel that fades.
 * setupVideoPlayer() opens the media and starts the hide timer; player events then arrive in
 * VideoEvent(), which drops the loading overlay and brings the panel in. Fade requests only record
 * a state name, and update() moves the alpha towards it frame by frame. finished_ links the end of
 * playback to the next playVideo().
 */
#include "creations/VideoPreviewScreen.h"

#include <algorithm>

#include "content/NameTag.h"
#include "engine/Time.h"

namespace {

void setActive(const eng::Ref<eng::GameObject>& object, bool on) {
    if (eng::GameObject* o = object.get()) o->setActive(on);
}

}  // namespace

void VideoPreviewScreen::awake() {
    // The first instance keeps the slot; onDestroy() clears it only for that holder, so destroying
    // a later duplicate leaves it intact.
    if (!instance_) instance_ = this;
}

void VideoPreviewScreen::onDestroy() {
    if (instance_ == this) instance_ = nullptr;
}

void VideoPreviewScreen::setTitle(const std::string& name) {
    if (auto* title = templateTitle.get()) title->text = NameTag::of(name).label;
}

void VideoPreviewScreen::showTemplateAction(bool installed) {
    if (auto* label = templateActionLabel.get()) label->text = installed ? kOpenTemplate : kInstallTemplate;
}

void VideoPreviewScreen::showLoadingScreen() { setActive(loadingScreen, true); }

void VideoPreviewScreen::setupVideoPlayer() {
    setActive(mediaPlayerScreen, true);
    setActive(previewControlScreen, true);
    finished_ = false;
    setActive(replayBtn, false);
    if (eng::MediaPlayer* player = mediaPlayer.get()) {
        player->openMedia(true);
        showPlaying(true);
    }
    startHideTimer();
}

void VideoPreviewScreen::startHideTimer() {
    // Restarts the wait, so an earlier timer cannot hide the panel early: shown at 0 s and again
    // at 2 s, it starts fading at 4.5 s.
    hideTimer_.stop();
    hideTimer_ = startRoutine(hideAfterDelay(), "preview panel hide timer");
}

eng::Routine VideoPreviewScreen::hideAfterDelay() {
    co_await eng::WaitForSeconds{kPanelHideDelaySeconds};
    activateControlOutPanel();
}

void VideoPreviewScreen::activateControlInPanel() {
    faderEnabled_ = true;
    playFadeState(kFadeInState);
    startHideTimer();
}

void VideoPreviewScreen::activateControlOutPanel() {
    faderEnabled_ = true;
    playFadeState(kFadeOutState);
}

// Freezes the alpha where it is until the next activateControlInPanel() or
// activateControlOutPanel() enables the fader again.
void VideoPreviewScreen::setupVideoControlPanel() { faderEnabled_ = false; }

void VideoPreviewScreen::playFadeState(const char* state) { panelState_ = state; }

void VideoPreviewScreen::update() {
    eng::CanvasGroup* group = panelGroup.get();
    if (!group || !faderEnabled_ || panelState_.empty()) return;
    const float goal = panelState_ == kFadeInState ? 1.f : 0.f;
    // With fadeSeconds 0.25, a 0.05 s frame moves alpha by 0.2, so a full fade takes about five
    // frames; zero or less jumps in one.
    const float step = fadeSeconds > 0 ? static_cast<float>(eng::Time::deltaTime()) / fadeSeconds : 1.f;
    group->alpha = goal > group->alpha ? std::min(goal, group->alpha + step) : std::max(goal, group->alpha - step);
}

void VideoPreviewScreen::playVideo() {
    if (eng::MediaPlayer* player = mediaPlayer.get()) {
        // After the end, playback must rewind first; after a pause it resumes in place.
        if (finished_) player->seek(0);
        finished_ = false;
        setActive(replayBtn, false);
        player->play();
        showPlaying(true);
    }
}

void VideoPreviewScreen::pauseVideo() {
    eng::MediaPlayer* player = mediaPlayer.get();
    if (!player || !player->isPlaying()) return;
    player->pause();
    showPlaying(false);
}

void VideoPreviewScreen::showPlaying(bool playing) {
    setActive(playBtn, !playing);
    setActive(pauseBtn, playing);
}

void VideoPreviewScreen::onbackBtnClick() {
    if (eng::MediaPlayer* player = mediaPlayer.get()) {
        player->mediaPath.clear();
        player->stop();
        player->closeMedia();
    }
    setActive(previewControlScreen, false);
    setActive(mediaPlayerScreen, false);
    setActive(replayBtn, false);
    finished_ = false;
}

void VideoPreviewScreen::VideoEvent(eng::MediaPlayer&, platform::VideoEvent kind, platform::VideoError) {
    switch (kind) {
    case platform::VideoEvent::FirstFrameReady:
        setActive(loadingScreen, false);
        activateControlInPanel();
        break;
    // Brings the panel back even if it had faded out, so the replay button can be seen.
    case platform::VideoEvent::FinishedPlaying:
        finished_ = true;
        setActive(replayBtn, true);
        showPlaying(false);
        activateControlInPanel();
        break;
    default: break;
    }
}
