/*
 * Fits a two-handled window to the clip the source holds, plays that window or cuts it into a new
 * clip, and hands the cut to the music manager, which keeps it. Showing the trimmer comes first:
 * that step sets the slider's range and subscribes to the handle moves, which cap the window and
 * refresh the texts. Playing and cutting both read the handles at the moment of the click. Using a
 * cut goes by the manager's record of it, not by state kept here.
 */
#include "music/AudioTrimmer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/media/AudioSettings.h"
#include "music/AudioManager.h"

void AudioTrimmer::reflect(eng::TypeBuilder<AudioTrimmer>& t) {
    t.field("_as", &AudioTrimmer::_as)
        .field("_musicCropSlider", &AudioTrimmer::_musicCropSlider)
        .field("txt", &AudioTrimmer::txt)
        .field("startTxt", &AudioTrimmer::startTxt)
        .field("endTxt", &AudioTrimmer::endTxt)
        .field("lengthTxt", &AudioTrimmer::lengthTxt)
        .method("BtnIntervalPlayClick", &AudioTrimmer::BtnIntervalPlayClick)
        .method("BtnCropClip", &AudioTrimmer::BtnCropClip)
        .method("BtnUseClip", &AudioTrimmer::BtnUseClip);
}

void AudioTrimmer::onEnable() {
    // Must run before the clip is read below: it can fill an empty preview source, and without a
    // clip the slider's range would be 0.
    if (auto* manager = AudioManager::_instance.get()) manager->offerEditorMusicForTrim();
    auto* source = _as.get();
    auto* slider = _musicCropSlider.get();
    const auto& clip = source ? source->clip() : nullptr;
    const float length = clip ? clip->length() : 0;
    spdlog::info("{} ....Total Second.... {}", clip ? clip->samples() : 0, length);
    if (!slider) return;
    // A 20 s clip opens with the window 0 to 20, a 200 s clip with 0 to 30, and no clip with both
    // handles at 0.
    slider->maxValue = length;
    // A fresh clip starts with the longest window from its beginning.
    slider->setValuesWithoutNotify(0, std::min(length, kMaxWindowSeconds));
    slider->updateVisuals();
    // One registration, however often the trimmer is shown.
    sliderChanged_ = slider->onValueChanged.addListener([this](float, float) {
        // Capping comes first so that the texts show the capped window.
        ValueChangeCheck();
        showWindow();
    });
    // The handles were set without notifying, so the listener has not filled the texts yet.
    showWindow();
}

std::string AudioTrimmer::minutesSeconds(float seconds) {
    // Rounds before splitting, so 59.6 s becomes 60 and shows as 01:00, not 00:60. Negative input
    // counts as 0.
    const long whole = std::lround(std::max(0.0f, seconds));
    return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

void AudioTrimmer::showWindow() {
    auto* slider = _musicCropSlider.get();
    if (!slider) return;
    const float low = slider->lowValue, high = slider->highValue;
    if (auto* text = startTxt.get()) text->text = "Start " + minutesSeconds(low);
    if (auto* text = endTxt.get()) text->text = "End " + minutesSeconds(high);
    if (auto* text = lengthTxt.get()) text->text = "Length " + minutesSeconds(high - low);
}

// The dragged handle stays where the user put it and the other one follows. With the window at 10
// to 35, pulling the high handle to 50 moves the low one to 20. A window of exactly 30 s is left
// alone, and so is a change made by neither handle.
void AudioTrimmer::ValueChangeCheck() {
    auto* slider = _musicCropSlider.get();
    if (!slider || slider->highValue - slider->lowValue <= kMaxWindowSeconds) return;
    switch (slider->interactionState()) {
    case eng::RangeSliderPart::LowHandle: slider->setHighValue(slider->lowValue + kMaxWindowSeconds); break;
    case eng::RangeSliderPart::HighHandle: slider->setLowValue(slider->highValue - kMaxWindowSeconds); break;
    default: break;
    }
}

void AudioTrimmer::BtnIntervalPlayClick() {
    auto* slider = _musicCropSlider.get();
    if (!slider) return;
    start = slider->lowValue;
    stop = slider->highValue;
    PlaySoundInterval(start, stop);
}

void AudioTrimmer::PlaySoundInterval(float fromSeconds, float toSeconds) {
    auto* source = _as.get();
    if (!source || !source->clip()) return;
    source->setTime(fromSeconds);
    source->play();
    // The end is a point on the audio clock, not in the clip: a window from 12 to 20 ends 8 s from
    // now.
    source->setScheduledEndTime(eng::AudioSettings::dspTime() + (toSeconds - fromSeconds));
}

void AudioTrimmer::BtnCropClip() {
    auto* slider = _musicCropSlider.get();
    auto* source = _as.get();
    if (!slider || !source || !source->clip()) return;
    start = slider->lowValue;
    stop = slider->highValue;
    source->stop();
    // The replaced clip is no longer needed by anyone: the source was its only holder.
    auto previous = source->clip();
    // The old clip's samples are copied while the local pointer still holds it. It is destroyed
    // only after the source has switched to the cut.
    auto cut = MakeSubclip(*previous, start, stop);
    source->setClip(cut);
    previous->destroy();
    if (auto* manager = AudioManager::_instance.get()) manager->clipCut(cut, start, stop);
    source->play();
    isCrop = true;
}

// "Use" before "Cut" uses the window the handles show.
void AudioTrimmer::BtnUseClip() {
    auto* manager = AudioManager::_instance.get();
    if (!manager) return;
    // A cut already made is used as it stands; the handles are read only when there is none.
    // Cutting returns silently without a slider or a clip, hence the second test.
    if (!manager->cut()) BtnCropClip();
    if (!manager->cut()) {
        spdlog::info("trimmer: nothing to use");
        return;
    }
    isCrop = false;
    manager->useCut();
}

std::shared_ptr<eng::AudioClip> AudioTrimmer::MakeSubclip(const eng::AudioClip& clip, float start, float stop) {
    // Frame positions are computed in double because a float cannot hold every whole number above
    // 16,777,216, which 44,100 Hz passes after about 380 s.
    const auto f = static_cast<double>(clip.frequency());
    const std::int64_t total = clip.samples();
    // Both values are clamped to the clip. For a 10 s clip at 44,100 Hz, a window from 5 to 40
    // starts at frame 220,500 and keeps the 220,500 frames that remain. A stop before the start
    // gives 0 frames.
    const std::int64_t first = std::clamp<std::int64_t>(static_cast<std::int64_t>(f * start), 0, total);
    const std::int64_t frames =
        std::clamp<std::int64_t>(static_cast<std::int64_t>((static_cast<double>(stop) - start) * f), 0, total - first);
    auto sub = eng::AudioClip::create(clip.name() + "-sub", frames, clip.channels(), clip.frequency(), false);
    if (frames > 0) {
        // The buffer counts single samples, frames times channels, while the read offset counts
        // frames.
        std::vector<float> data(static_cast<std::size_t>(frames * clip.channels()));
        clip.getData(data, first);
        sub->setData(data, 0);
    }
    return sub;
}

// Follows the cut clip's playback only. The first frame that finds it silent writes "Stop" and
// clears the flag, after which the text is left alone.
void AudioTrimmer::update() {
    if (!isCrop) return;
    auto* source = _as.get();
    const bool playing = source && source->isPlaying();
    if (auto* text = txt.get()) text->text = playing ? "Playing" : "Stop";
    if (!playing) isCrop = false;
}
