/*
 * Links a seek bar and time texts to a media player in both directions. update writes the playback
 * position into the slider and remembers the value, and OnVideoSeekSlider compares against it to
 * tell the user's changes from its own. Pressing the slider pauses a playing video and releasing
 * it resumes. The player's events are only forwarded, to VideoPreviewScreen::VideoEvent, while the
 * panel is enabled.
 */
#include "creations/VideoPreviewControl.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "creations/VideoPreviewScreen.h"

// Rounds before splitting, so 4.6 gives "0:05". The minus sign needs a nonzero rounded value: -5
// gives "-0:05", but -0.4 gives "0:00".
std::string VideoPreviewControl::clockText(double seconds) {
    const long long whole = std::llround(std::abs(seconds));
    return fmt::format("{}{}:{:02}", seconds < 0 && whole > 0 ? "-" : "", whole / 100, whole % 100);
}

void VideoPreviewControl::awake() {
    if (!instance_) instance_ = this;
    // A player set in the scene wins. Otherwise the screen's awake must have run before this one,
    // since the lookup is made only here.
    if (!mediaPlayer)
        if (VideoPreviewScreen* screen = VideoPreviewScreen::instance()) mediaPlayer = screen->mediaPlayer;
}

void VideoPreviewControl::onEnable() {
    eng::MediaPlayer* player = mediaPlayer.get();
    VideoPreviewScreen* screen = VideoPreviewScreen::instance();
    // The playerEvents_ test prevents a second registration; onDisable resets it, so the next
    // enable registers again.
    if (player && screen && !playerEvents_) {
        eng::Ref<VideoPreviewScreen> screenRef(screen);
        playerEvents_ = player->addEventListener(
            [screenRef](eng::MediaPlayer& p, platform::VideoEvent kind, platform::VideoError error) {
                if (VideoPreviewScreen* s = screenRef.get()) s->VideoEvent(p, kind, error);
            });
    }
    if (eng::RectTransform* rect = bufferedSliderRect.get())
        bufferedSliderImage_ = eng::Ref<eng::Image>(rect->gameObject()->getComponent<eng::Image>());
}

void VideoPreviewControl::onDisable() { stopListening(); }

void VideoPreviewControl::onDestroy() {
    stopListening();
    if (instance_ == this) instance_ = nullptr;
}

void VideoPreviewControl::stopListening() {
    playerEvents_.reset();  // nothing to end when the player is gone
}

void VideoPreviewControl::OnVideoSeekSlider() {
    eng::MediaPlayer* player = mediaPlayer.get();
    eng::Slider* slider = videoSeekSlider.get();
    // An exact float comparison works here because update stores the very value that the slider
    // holds.
    if (!player || !slider || slider->value == setVideoSeekSliderValue_) return;
    // The slider runs from 0 to 1, so 0.5 of a 60000 ms video seeks to 30000 ms.
    player->seek(static_cast<double>(slider->value) * player->durationMs());
}

void VideoPreviewControl::OnVideoSliderDown() {
    eng::MediaPlayer* player = mediaPlayer.get();
    if (!player) return;
    // Read before the pause, which would otherwise hide that the video was playing.
    wasPlayingOnScrub_ = player->isPlaying();
    if (wasPlayingOnScrub_) player->pause();
    OnVideoSeekSlider();
}

void VideoPreviewControl::OnVideoSliderUp() {
    eng::MediaPlayer* player = mediaPlayer.get();
    if (player && wasPlayingOnScrub_) player->play();
    // Cleared so that a release without a new press cannot start a paused video.
    wasPlayingOnScrub_ = false;
}

void VideoPreviewControl::update() {
    eng::MediaPlayer* player = mediaPlayer.get();
    // Without a canvas group the panel counts as visible.
    if (eng::CanvasGroup* group = canvasGroup.get(); group && group->alpha <= 0.1f) return;
    // The duration is a divisor here and in showBufferedRange, so it must be above zero.
    if (!player || !player->hasMedia() || player->durationMs() <= 0) return;
    const double position = std::clamp(player->currentTimeMs() / player->durationMs(), 0.0, 1.0);
    if (eng::Slider* slider = videoSeekSlider.get()) {
        // Remembered before the write, so the change notification it raises is not a user seek.
        setVideoSeekSliderValue_ = static_cast<float>(position);
        slider->setValue(static_cast<float>(position));
        // Read back in case the slider holds something other than what was written; the seek check
        // compares with the slider's own value.
        setVideoSeekSliderValue_ = slider->value;
    }
    if (eng::Text* t = startTime.get()) t->text = clockText(player->currentTimeMs() / 1000.0);
    if (eng::Text* t = endTime.get()) t->text = clockText(player->durationMs() / 1000.0);
    showBufferedRange(*player, position);
}

void VideoPreviewControl::showBufferedRange(eng::MediaPlayer& player, double position) {
    eng::RectTransform* rect = bufferedSliderRect.get();
    if (!rect || !player.isBuffering()) return;
    double t1 = 0, t2 = player.bufferingProgress();
    // With no overall progress, the first buffered range is used alone: 15 s to 30 s of a 60 s
    // video gives 0.25 to 0.5.
    if (t2 <= 0 && player.bufferedRangeCount() > 0) {
        const auto [start, end] = player.bufferedRangeMs(0);
        t1 = start / player.durationMs();
        t2 = end / player.durationMs();
    }
    eng::Image* image = bufferedSliderImage_.get();
    // A filled image covers the full bar and takes the playback position as its fill; other kinds
    // are stretched from t1 to t2 by their anchors.
    if (image && image->type == eng::ImageType::Filled) {
        image->fillAmount = static_cast<float>(position);
        rect->anchorMin = {0, 0};
        rect->anchorMax = {1, 1};
    } else {
        rect->anchorMin = {static_cast<float>(t1), 0};
        rect->anchorMax = {static_cast<float>(t2), 1};
    }
}
