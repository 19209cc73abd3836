/*
 * Computes each letter's alpha, scale and offset from the elapsed time and stores them in the
 * text's letterLooks. restart applies the looks for time 0 at once, then lateUpdate recomputes
 * them until the last letter arrives and clears them.
 */
#include "engine/ui/LetterAnimation.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/Text.h"

namespace eng {

namespace {

std::size_t codePoints(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void LetterAnimation::restart() {
    state_ = State::Playing;
    startedAt_ = Time::time();
    if (Text* text = gameObject()->getComponent<Text>()) applyLooks(*text, 0);
}

void LetterAnimation::stop() {
    if (state_ != State::Playing) return;
    // Must come before the state change, because elapsed() returns heldAt_ once stopped.
    heldAt_ = elapsed();
    state_ = State::Stopped;
}

double LetterAnimation::elapsed() const {
    if (state_ == State::Stopped) return heldAt_;
    return state_ == State::Playing ? Time::time() - startedAt_ : 0;
}

// Ten letters at the default 0.05 and 0.25 take 9 × 0.05 + 0.25 = 0.7 s. Zero letters return early
// because letters - 1 would wrap around.
double LetterAnimation::duration(std::size_t letters) const {
    if (letters == 0) return 0;
    return static_cast<double>(std::max(0.0f, delayPerLetter)) * static_cast<double>(letters - 1) +
           std::max(0.0f, letterDuration);
}

void LetterAnimation::lateUpdate() {
    // A stopped animation is still applied, so the looks keep matching a text that changes.
    if (state_ != State::Playing && state_ != State::Stopped) return;
    Text* text = gameObject()->getComponent<Text>();
    if (!text) return;
    if (!applyLooks(*text, elapsed()) && state_ == State::Playing) {
        state_ = State::Finished;
        clearLooks();
    }
}

bool LetterAnimation::applyLooks(Text& text, double t) {
    const std::size_t n = codePoints(text.text);
    text.letterLooks.resize(n);
    bool moving = false;
    const double delay = std::max(0.0f, delayPerLetter), length = std::max(0.0f, letterDuration);
    for (std::size_t i = 0; i < n; ++i) {
        const double local = t - delay * static_cast<double>(i);
        // Progress 0..1; a letter without duration arrives as soon as it starts.
        const double p = local <= 0 ? 0 : length <= 0 ? 1 : std::min(1.0, local / length);
        // Fast start, slow end: p 0.5 gives 0.75, leaving a quarter of the offset. Alpha follows p
        // itself.
        const auto eased = static_cast<float>(1 - (1 - p) * (1 - p));
        LetterLook& look = text.letterLooks[i];
        look.alpha = local <= 0 ? 0 : fade ? static_cast<float>(p) : 1;
        look.scale = fromScale + (1 - fromScale) * eased;
        look.offset = fromOffset * (1 - eased);
        moving = moving || p < 1;
    }
    return moving;
}

void LetterAnimation::clearLooks() {
    if (Text* text = gameObject()->getComponent<Text>()) text->letterLooks.clear();
}

void LetterAnimation::onDisable() {
    // The held time survives, so enabling again without playOnEnable resumes the held looks.
    stop();
    clearLooks();
}

}  // namespace eng
