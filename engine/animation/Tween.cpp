/*
 * Runs each tween as a coroutine on its owner and lets handles end it early. The typed helpers
 * only supply a getter and a setter to to(), which starts run(). The handle and the routine share
 * one State, whose done flag lets the end value and onComplete happen at most once.
 */
#include "engine/animation/Tween.h"

#include <algorithm>

namespace eng {

void TweenHandle::stop() {
    if (!state_ || state_->done) return;
    // Set first, so that a later complete() or finish() does nothing.
    state_->done = true;
    state_->routine.stop();
}

void TweenHandle::complete() {
    if (!state_ || state_->done) return;
    // The routine is stopped before the end value is written, so it cannot write an intermediate
    // value over it.
    state_->routine.stop();
    state_->finish();
}

// A tween whose owner is gone (or deactivated) has ended, even though it never completed.
bool TweenHandle::isPlaying() const { return state_ && !state_->done && !state_->routine.done(); }

// The parameters are taken by value because they must live in the coroutine across its
// suspensions.
Routine Tween::run(std::shared_ptr<TweenHandle::State> state, std::function<void()> begin,
                   std::function<void(float)> apply, float duration, TweenOptions options) {
    double elapsed = 0;
    while (elapsed < options.delay) {
        co_await NextFrame{};
        elapsed += frameTime(options.unscaledTime);
    }
    // Time beyond the delay counts towards the move: a delay of 0.1 s with 0.04 s frames starts
    // the move 0.02 s in.
    elapsed -= options.delay;
    begin();
    for (;;) {
        const float progress = duration > 0 ? static_cast<float>(std::min(1.0, elapsed / duration)) : 1.0f;
        // The last step is left to finish(), which writes the exact end value; a duration of zero
        // or less comes here on the first pass.
        if (progress >= 1) break;
        apply(ease(options.ease, progress));
        co_await NextFrame{};
        elapsed += frameTime(options.unscaledTime);
    }
    state->finish();
}

TweenHandle Tween::anchoredPosition(RectTransform& rt, Vec2 end, float duration, TweenOptions options) {
    RectTransform* p = &rt;
    return to<Vec2>(
        rt, [p] { return p->anchoredPosition; }, [p](Vec2 v) { p->anchoredPosition = v; }, end, duration,
        std::move(options));
}

TweenHandle Tween::anchoredPositionX(RectTransform& rt, float x, float duration, TweenOptions options) {
    RectTransform* p = &rt;
    // Only x is written, so y can be changed by other code meanwhile.
    return to<float>(
        rt, [p] { return p->anchoredPosition.x; }, [p](float v) { p->anchoredPosition.x = v; }, x, duration,
        std::move(options));
}

TweenHandle Tween::scale(Component& owner, Vec3 end, float duration, TweenOptions options) {
    Component* p = &owner;
    return to<Vec3>(
        owner, [p] { return p->gameObject()->transform.localScale; },
        [p](Vec3 v) { p->gameObject()->transform.localScale = v; }, end, duration, std::move(options));
}

TweenHandle Tween::alpha(CanvasGroup& group, float end, float duration, TweenOptions options) {
    CanvasGroup* p = &group;
    return to<float>(
        group, [p] { return p->alpha; }, [p](float v) { p->alpha = v; }, end, duration, std::move(options));
}

TweenHandle Tween::color(Graphic& graphic, Color end, float duration, TweenOptions options) {
    Graphic* p = &graphic;
    return to<Color>(
        graphic, [p] { return p->color; }, [p](Color v) { p->color = v; }, end, duration, std::move(options));
}

TweenHandle Tween::fade(Graphic& graphic, float alpha, float duration, TweenOptions options) {
    Graphic* p = &graphic;
    // Touches alpha alone, whereas color() writes all four channels and would compete with a fade
    // on the same graphic.
    return to<float>(
        graphic, [p] { return p->color.a; }, [p](float v) { p->color.a = v; }, alpha, duration, std::move(options));
}

}  // namespace eng
