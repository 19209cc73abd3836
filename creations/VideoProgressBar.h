#pragma once
// A progress bar with seeking for a video: the bar is a filled image whose fill follows the
// video's frame, an edge marker rides its end, and a text shows the current and total time as
// minutes and seconds ("00:15 / 00:30"). A press or a drag on the bar jumps to that place (a
// stopped video starts playing, its play button hides).
//
// Frames are counted at frameRate from the player's times (a recorded video has 30): frame
// count = duration × frameRate, current frame = current time × frameRate, both whole.

#include "engine/input/PointerHandlers.h"
#include "engine/media/MediaPlayer.h"
#include "engine/Reflection.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

class VideoProgressBar : public eng::Component, public eng::PointerDownHandler, public eng::DragHandler {
    GLIMMORA_COMPONENT(VideoProgressBar)
public:
    eng::Ref<eng::MediaPlayer> videoPlayer;
    eng::Ref<eng::RectTransform> edgeRect;
    eng::Ref<eng::Text> videoTimer;
    eng::Ref<eng::GameObject> playBtn;
    float EdgeMargin = 20;
    float frameRate = 30;

    long long frameCount() const;
    long long currentFrame() const;

    void SkipToPercent(float pct);
    void onBackToPrievew();

    void awake() override;
    void update() override;
    void onPointerDown(eng::PointerEventData& e) override { seekTo(e.position); }
    void onBeginDrag(eng::PointerEventData&) override {}
    void onDrag(eng::PointerEventData& e) override { seekTo(e.position); }
    void onEndDrag(eng::PointerEventData&) override {}

    static void reflect(eng::TypeBuilder<VideoProgressBar>& t) {
        t.field("videoPlayer", &VideoProgressBar::videoPlayer)
            .field("edgeRect", &VideoProgressBar::edgeRect)
            .field("videoTimer", &VideoProgressBar::videoTimer)
            .field("playBtn", &VideoProgressBar::playBtn)
            .field("EdgeMargin", &VideoProgressBar::EdgeMargin)
            .field("frameRate", &VideoProgressBar::frameRate)
            .method("onBackToPrievew", &VideoProgressBar::onBackToPrievew);
    }

private:
    void seekTo(eng::Vec2 screenPoint);

    eng::Ref<eng::Image> progress_;
    eng::Ref<eng::RectTransform> progressRect_;
};
