/*
 * Turns a player's clock into whole frames and draws the bar, edge marker and timer from them once
 * per update. Input takes the opposite path: a press or drag becomes a fraction of the bar, then a
 * frame, then a seek in milliseconds. The bar's own components are looked up in awake, so drawing
 * and seeking do nothing useful before it.
 */
#include "creations/VideoProgressBar.h"

#include <algorithm>
#include <cmath>

#include "content/NumberFormat.h"
#include "engine/ui/Slider.h"

namespace {

std::string minutesAndSeconds(double seconds) {
    // Negative times count as zero and fractions are dropped: 75.9 s becomes 75, shown as 01:15.
    // Minutes are not split into hours.
    const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    return NumberFormat::twoDigits(whole / 60) + ":" + NumberFormat::twoDigits(whole % 60);
}

}  // namespace

void VideoProgressBar::awake() {
    progress_ = eng::Ref<eng::Image>(gameObject()->getComponent<eng::Image>());
    progressRect_ = eng::Ref<eng::RectTransform>(gameObject()->getComponent<eng::RectTransform>());
}

long long VideoProgressBar::frameCount() const {
    const eng::MediaPlayer* p = videoPlayer.get();
    return p && p->hasMedia() ? static_cast<long long>(std::floor(p->durationMs() / 1000 * frameRate)) : 0;
}

long long VideoProgressBar::currentFrame() const {
    const eng::MediaPlayer* p = videoPlayer.get();
    return p ? static_cast<long long>(std::floor(p->currentTimeMs() / 1000 * frameRate)) : 0;
}

void VideoProgressBar::update() {
    const long long frames = frameCount();
    // A positive frame count also proves that the player exists and has media, which the timer
    // below relies on when it dereferences videoPlayer unchecked.
    if (frames <= 0 || frameRate <= 0) return;
    const float fraction = std::clamp(static_cast<float>(currentFrame()) / static_cast<float>(frames), 0.0f, 1.0f);
    if (eng::Image* bar = progress_.get()) bar->fillAmount = fraction;
    if (eng::RectTransform* edge = edgeRect.get(); edge && progressRect_) {
        const float width = progressRect_->size().x;
        // At fraction 0.5 on a bar 400 wide with margin 20, the marker sits at 180.
        edge->anchoredPosition.x = fraction * width - EdgeMargin;
    }
    if (eng::Text* t = videoTimer.get())
        t->text = minutesAndSeconds(videoPlayer->currentTimeMs() / 1000) + " / " +
                  minutesAndSeconds(static_cast<double>(frames) / frameRate);
}

void VideoProgressBar::seekTo(eng::Vec2 screenPoint) {
    if (eng::RectTransform* rect = progressRect_.get())
        SkipToPercent(std::clamp(eng::SliderAxis{}.normalizedAt(*rect, screenPoint), 0.0f, 1.0f));
}

// Despite the name, pct is a fraction from 0 to 1. With 900 frames at 30 per second, 0.5 gives
// frame 450 and a seek to 15000 ms.
void VideoProgressBar::SkipToPercent(float pct) {
    eng::MediaPlayer* p = videoPlayer.get();
    if (!p || frameRate <= 0) return;
    if (!p->isPlaying()) {
        p->play();
        if (eng::GameObject* b = playBtn.get(); b && b->activeSelf()) b->setActive(false);
    }
    const auto frame = static_cast<long long>(static_cast<float>(frameCount()) * pct);
    p->seek(static_cast<double>(frame) / frameRate * 1000);
}

void VideoProgressBar::onBackToPrievew() {
    if (eng::Text* t = videoTimer.get()) t->text = "00:00 / 00:00";
    if (eng::Image* bar = progress_.get()) bar->fillAmount = 0;
}
