#pragma once
// The creation player screen: plays one recorded video with its sound, a seek bar that follows
// playback and seeks when the user moves it, the time ("00:15 / 00:30": minutes and seconds of
// the current and the total time), a play button shown whenever playback is not running, share
// and delete.
//
// The seek bar pauses a playing video while it is held and resumes it on release (a paused one
// stays paused); the player's own writes into the bar never seek, because a change seeks only
// when it differs from the value last written. Play after the end starts again from the first
// frame; at the end the display shows the end. Back closes the media. Delete removes the video from the creations list
// (file and thumbnail) and leaves the screen.

#include <string>

#include "engine/media/MediaPlayer.h"
#include "engine/Reflection.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

class PreviewVideoPlayer : public eng::Component {
    GLIMMORA_COMPONENT(PreviewVideoPlayer)
public:
    eng::Ref<eng::GameObject> playBtn;
    eng::Ref<eng::MediaPlayer> _mediaPlayer;
    eng::Ref<eng::Slider> _videoSeekSlider;  // 0..1
    eng::Ref<eng::Text> currentTimer;
    std::string sharingUrl;
    bool isPlay = false;

    // Minutes and seconds, each two digits: 75 s -> "01:15".
    static std::string clockText(double seconds);

    void playVideoFromURL(const std::string& videourl, bool directPlay);
    void backToPreview();
    void playvideoOnClick();
    void share();
    void deleteVideo();
    void OnVideoSeekSlider();
    void OnVideoSliderDown();
    void OnVideoSliderUp();

    void onEnable() override;
    void onDisable() override;
    void update() override;

    static void reflect(eng::TypeBuilder<PreviewVideoPlayer>& t) {
        t.field("playBtn", &PreviewVideoPlayer::playBtn)
            .field("_mediaPlayer", &PreviewVideoPlayer::_mediaPlayer)
            .field("_videoSeekSlider", &PreviewVideoPlayer::_videoSeekSlider)
            .field("currentTimer", &PreviewVideoPlayer::currentTimer)
            .method("backToPreview", &PreviewVideoPlayer::backToPreview)
            .method("playvideoOnClick", &PreviewVideoPlayer::playvideoOnClick)
            .method("share", &PreviewVideoPlayer::share)
            .method("deleteVideo", &PreviewVideoPlayer::deleteVideo)
            .method("OnVideoSeekSlider", &PreviewVideoPlayer::OnVideoSeekSlider)
            .method("OnVideoSliderDown", &PreviewVideoPlayer::OnVideoSliderDown)
            .method("OnVideoSliderUp", &PreviewVideoPlayer::OnVideoSliderUp);
    }

private:
    void OnVideoEvent(eng::MediaPlayer& player, platform::VideoEvent kind, platform::VideoError error);
    void showPlayButton(bool shown);
    // The position into the seek bar and the time text.
    void showPosition();

    float setVideoSeekSliderValue_ = -1;
    bool wasPlayingOnScrub_ = false;
    eng::Subscription playerEvents_;
};
