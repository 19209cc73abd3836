#pragma once
// Brings a text's letters in one after another: letter i (a code point of the text) starts
// delayPerLetter × i seconds after the animation starts and takes letterDuration seconds to
// arrive, fading in when fade is on, growing from fromScale and moving from fromOffset (own
// units) to its place, eased out. A letter that has not started is not drawn. Scene time, so
// it follows the time scale. It starts when enabled (playOnEnable) and on restart(); the text
// may change while it plays (a lyric line is set just after the restart).
//
// stop() holds every letter where it is until the next restart; once the last letter of the
// current text has arrived the animation is finished and the text is drawn as usual.

#include "engine/Math.h"
#include "engine/Reflection.h"

namespace eng {

class Text;

class LetterAnimation : public Component {
    GLIMMORA_COMPONENT(LetterAnimation)
public:
    float delayPerLetter = 0.05f;
    float letterDuration = 0.25f;
    bool fade = true;
    float fromScale = 1;
    Vec2 fromOffset;
    bool playOnEnable = true;

    void restart();
    void stop();
    bool isPlaying() const { return state_ == State::Playing; }
    bool isFinished() const { return state_ == State::Finished; }
    // Seconds since the start (held while stopped).
    double elapsed() const;
    // Seconds from the start until the last of n letters has arrived.
    double duration(std::size_t letters) const;

    void onEnable() override {
        if (playOnEnable) restart();
    }
    void lateUpdate() override;
    void onDisable() override;

    static void reflect(TypeBuilder<LetterAnimation>& t) {
        t.field("delayPerLetter", &LetterAnimation::delayPerLetter)
            .field("letterDuration", &LetterAnimation::letterDuration)
            .field("fade", &LetterAnimation::fade)
            .field("fromScale", &LetterAnimation::fromScale)
            .field("fromOffset", &LetterAnimation::fromOffset)
            .field("playOnEnable", &LetterAnimation::playOnEnable)
            .method("restart", &LetterAnimation::restart)
            .method("stop", &LetterAnimation::stop);
    }

private:
    enum class State { Idle, Playing, Stopped, Finished };
    // Sets the text's letter looks for the time t; false once every letter has arrived.
    bool applyLooks(Text& text, double t);
    void clearLooks();

    State state_ = State::Idle;
    double startedAt_ = 0, heldAt_ = 0;
};

}  // namespace eng
