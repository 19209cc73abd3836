#pragma once
// The trimmer of a music source: a two-handled range slider picks a window of at most 30 seconds
// of the source's clip; one button plays just that window, another replaces the clip by a new
// clip that holds exactly the window's samples, and "use" hands the cut clip to the editor. The
// window's start, end and length show as mm:ss while the handles move. The status text shows
// "Playing" while the cut clip plays and "Stop" once it has stopped. With no preview played, the
// trimmer works on a copy of the editor's music.

#include <memory>
#include <string>

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/RangeSlider.h"
#include "engine/ui/Text.h"

class AudioTrimmer : public eng::Component {
    GLIMMORA_COMPONENT(AudioTrimmer)
public:
    static constexpr float kMaxWindowSeconds = 30;

    eng::Ref<eng::AudioSource> _as;
    float start = 0, stop = 0;
    eng::Ref<eng::RangeSlider> _musicCropSlider;
    eng::Ref<eng::Text> txt;
    eng::Ref<eng::Text> startTxt, endTxt, lengthTxt;
    bool isCrop = false;

    void BtnIntervalPlayClick();
    void BtnCropClip();
    void BtnUseClip();
    // Whole seconds as mm:ss, rounded to the nearest second.
    static std::string minutesSeconds(float seconds);
    void PlaySoundInterval(float fromSeconds, float toSeconds);
    // A new clip named after the source with "-sub" appended, holding the source's sample frames
    // from start to stop (seconds, fractions of a frame dropped), all its channels. The window is
    // first kept inside the clip.
    static std::shared_ptr<eng::AudioClip> MakeSubclip(const eng::AudioClip& clip, float start, float stop);
    void ValueChangeCheck();

    void onEnable() override;
    void update() override;
    static void reflect(eng::TypeBuilder<AudioTrimmer>& t);

private:
    void showWindow();
    eng::Subscription sliderChanged_;
};
