/*
 * Runs one media player and keeps a seek bar, a time text and a play button in step with it.
 * playVideoFromURL starts a video and keeps its path in sharingUrl for share and deleteVideo.
 * While isPlay is set, update writes the player's position into the bar through showPosition;
 * changes of the bar arrive in OnVideoSeekSlider, which tells the user's from the player's by
 * setVideoSeekSliderValue_. Player events set isPlay and the button at start and end.
 */
#include "creations/PreviewVideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "chrome/ShareAndRate.h"
#include "content/NumberFormat.h"
#include "creations/VideoCreation.h"
#include "creations/VideoDetails.h"

std::string PreviewVideoPlayer::clockText(double seconds) {
    // Fractions are cut and negative times count as 0: 125.9 becomes 125, then 2 and 5, shown as
    // "02:05". Hours are not split off, so 3600 gives 60 minutes.
    const long long whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    return NumberFormat::twoDigits(whole / 60) + ":" + NumberFormat::twoDigits(whole % 60);
}

void PreviewVideoPlayer::onEnable() {
    if (eng::MediaPlayer* player = _mediaPlayer.get(); player && !playerEvents_) {
        eng::Ref<PreviewVideoPlayer> self(this);
        playerEvents_ =
            player->addEventListener([self](eng::MediaPlayer& p, platform::VideoEvent kind, platform::VideoError e) {
                if (PreviewVideoPlayer* me = self.get()) me->OnVideoEvent(p, kind, e);
            });
    }
}

void PreviewVideoPlayer::onDisable() { playerEvents_.reset(); }

void PreviewVideoPlayer::OnVideoEvent(eng::MediaPlayer&, platform::VideoEvent kind, platform::VideoError) {
    if (kind == platform::VideoEvent::Started) {
        showPlayButton(false);
        isPlay = true;
    } else if (kind == platform::VideoEvent::FinishedPlaying) {
        // The display rests on the end, not on the last frame's time before it.
        showPosition();
        showPlayButton(true);
        isPlay = false;
    }
}

void PreviewVideoPlayer::showPlayButton(bool shown) {
    if (eng::GameObject* b = playBtn.get()) b->setActive(shown);
}

void PreviewVideoPlayer::playVideoFromURL(const std::string& videourl, bool) {
    // Stored before the player is checked, so share and deleteVideo know the path even without a
    // player.
    sharingUrl = videourl;
    eng::MediaPlayer* player = _mediaPlayer.get();
    if (!player) return;
    // The last video's place and time are not this one's.
    setVideoSeekSliderValue_ = 0;
    // Set without notification, so that the reset does not seek.
    if (eng::Slider* slider = _videoSeekSlider.get()) slider->setValueWithoutNotify(0);
    if (eng::Text* t = currentTimer.get()) t->text = clockText(0) + " / " + clockText(0);
    player->mediaPath = videourl;
    player->openMedia(true);
    player->play();
    isPlay = true;
}

void PreviewVideoPlayer::update() {
    // isPlay stays set while a held bar has paused the player, so the display goes on showing the
    // player's time during the drag.
    if (isPlay) showPosition();
}

void PreviewVideoPlayer::showPosition() {
    eng::MediaPlayer* player = _mediaPlayer.get();
    // Without a known duration there is nothing to divide by, and the display stays as it was.
    if (!player || !player->hasMedia() || player->durationMs() <= 0) return;
    // 15000 of 30000 ms gives 0.5; the clamp keeps a time past the end within the bar.
    const double position = std::clamp(player->currentTimeMs() / player->durationMs(), 0.0, 1.0);
    if (eng::Slider* slider = _videoSeekSlider.get()) {
        // Remembered before the write, so the change notification it raises is not a user seek.
        setVideoSeekSliderValue_ = static_cast<float>(position);
        slider->setValue(static_cast<float>(position));
        // Read back in case the slider holds another value than it was given, since
        // OnVideoSeekSlider compares with the held one.
        setVideoSeekSliderValue_ = slider->value;
    }
    if (eng::Text* t = currentTimer.get())
        t->text = clockText(player->currentTimeMs() / 1000) + " / " + clockText(player->durationMs() / 1000);
}

void PreviewVideoPlayer::OnVideoSeekSlider() {
    eng::MediaPlayer* player = _mediaPlayer.get();
    eng::Slider* slider = _videoSeekSlider.get();
    // An exact float comparison is right here, as both sides are the same stored value unless the
    // bar was moved. A move to 0.25 in a 30000 ms video seeks to 7500 ms.
    if (!player || !slider || slider->value == setVideoSeekSliderValue_) return;
    player->seek(static_cast<double>(slider->value) * player->durationMs());
}

void PreviewVideoPlayer::OnVideoSliderDown() {
    eng::MediaPlayer* player = _mediaPlayer.get();
    if (!player) return;
    // Noted before the pause, which would otherwise hide whether release should resume.
    wasPlayingOnScrub_ = player->isPlaying();
    if (wasPlayingOnScrub_) player->pause();
    // A press that has already moved the bar seeks at once.
    OnVideoSeekSlider();
}

void PreviewVideoPlayer::OnVideoSliderUp() {
    eng::MediaPlayer* player = _mediaPlayer.get();
    if (player && wasPlayingOnScrub_) player->play();
    // Cleared so that a release without a press before it does not start a paused video.
    wasPlayingOnScrub_ = false;
}

void PreviewVideoPlayer::playvideoOnClick() {
    eng::MediaPlayer* player = _mediaPlayer.get();
    if (!player) return;
    player->rewind();
    player->play();
    isPlay = true;
}

void PreviewVideoPlayer::backToPreview() {
    if (eng::MediaPlayer* player = _mediaPlayer.get()) {
        player->mediaPath.clear();
        player->stop();
        player->closeMedia();
    }
    isPlay = false;
}

void PreviewVideoPlayer::share() {
    // Button and isPlay are set by hand because OnVideoEvent reacts only to a start and to a
    // finished video.
    showPlayButton(true);
    if (eng::MediaPlayer* player = _mediaPlayer.get()) player->stop();
    isPlay = false;
    startRoutine(ShareAndRate::shareVideoPath(sharingUrl), "share video");
}

void PreviewVideoPlayer::deleteVideo() {
    const std::string path = sharingUrl;
    // Closes the media first, so that the player is done with the file before it is deleted.
    backToPreview();
    gameObject()->setActive(false);
    VideoCreation* list = VideoCreation::instance();
    // The list may be missing or hold no item for this path; the files are then deleted directly,
    // unless the path is empty.
    if (VideoDetails* item = list ? list->itemFor(path) : nullptr)
        item->deleteVideo();
    else if (!path.empty())
        VideoDetails::deleteFiles(path);  // played without a list item
}
