#pragma once
// The control panel of the template preview screen: the seek bar, the current and total times
// and the decoded-ahead range of the preview player.
//
// The player comes from VideoPreviewScreen::instance() when the panel is created (unless the
// scene sets mediaPlayer). While enabled, the panel registers the screen's event listener with
// the player. Each frame, unless the panel is faded out (alpha at most 0.1) or the player has no
// media or duration, it writes the playback position into the seek bar and the times into the
// texts ("0:05", "0:30", "1:25" for 125 s: whole seconds with a colon before the last two
// digits). A seek bar change seeks only when it differs from the value the panel wrote itself.

#include <string>

#include "engine/media/MediaPlayer.h"
#include "engine/Reflection.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

class VideoPreviewControl : public eng::Component {
    GLIMMORA_COMPONENT(VideoPreviewControl)
public:
    eng::Ref<eng::MediaPlayer> mediaPlayer;
    eng::Ref<eng::Slider> videoSeekSlider;  // 0..1
    eng::Ref<eng::Text> startTime, endTime;
    eng::Ref<eng::RectTransform> bufferedSliderRect;
    eng::Ref<eng::CanvasGroup> canvasGroup;

    static VideoPreviewControl* instance() { return instance_; }

    // Whole seconds with a colon before the last two digits: 5 -> "0:05", 125 -> "1:25".
    static std::string clockText(double seconds);

    void OnVideoSeekSlider();
    void OnVideoSliderDown();
    void OnVideoSliderUp();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void update() override;

    static void reflect(eng::TypeBuilder<VideoPreviewControl>& t) {
        t.field("mediaPlayer", &VideoPreviewControl::mediaPlayer)
            .field("videoSeekSlider", &VideoPreviewControl::videoSeekSlider)
            .field("startTime", &VideoPreviewControl::startTime)
            .field("endTime", &VideoPreviewControl::endTime)
            .field("bufferedSliderRect", &VideoPreviewControl::bufferedSliderRect)
            .field("canvasGroup", &VideoPreviewControl::canvasGroup)
            .method("OnVideoSeekSlider", &VideoPreviewControl::OnVideoSeekSlider)
            .method("OnVideoSliderDown", &VideoPreviewControl::OnVideoSliderDown)
            .method("OnVideoSliderUp", &VideoPreviewControl::OnVideoSliderUp);
    }

private:
    void stopListening();
    void showBufferedRange(eng::MediaPlayer& player, double position);

    static inline VideoPreviewControl* instance_ = nullptr;
    eng::Ref<eng::Image> bufferedSliderImage_;
    float setVideoSeekSliderValue_ = -1;
    bool wasPlayingOnScrub_ = false;
    eng::Subscription playerEvents_;
};
