#pragma once
// Tweens: a value moved from where it is to a target over a duration along an easing curve,
// started from code. A tween runs as a routine of a component (the owner): it writes its first
// value at once, then once per frame after the updates, on scaled or unscaled frame time; it
// ends with its owner's object (destroyed or deactivated) and through its handle.
//
//   auto h = eng::Tween::anchoredPosition(*drawer, {0, 0}, 0.5f, {.ease = eng::Ease::OutQuint});
//   eng::Tween::fade(*backdrop, 0, 0.2f, {.unscaledTime = true, .onComplete = [=] { ... }});
//   h.stop();
//
// On an object that is not active a tween cannot run: it writes its end value at once and
// completes, so a value is never left halfway.

#include <functional>
#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/animation/Easing.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace eng {

struct TweenOptions {
    Ease ease = Ease::OutQuad;
    bool unscaledTime = false;
    float delay = 0;                   // seconds before the start value is taken and the move begins
    std::function<void()> onComplete;  // after the end value was written (not when stopped)
};

class TweenHandle {
public:
    TweenHandle() = default;
    // Stops where it is; onComplete is not called.
    void stop();
    // Jumps to the end value and completes.
    void complete();
    bool isPlaying() const;

private:
    friend class Tween;
    struct State {
        RoutineHandle routine;
        std::function<void()> finish;  // writes the end value and calls onComplete
        bool done = false;
    };
    explicit TweenHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

class Tween {
public:
    // Any value of float, Vec2, Vec3 or Color through a getter and a setter. get and set must
    // reach only what lives as long as owner does.
    template <class T>
    static TweenHandle to(Component& owner, std::function<T()> get, std::function<void(T)> set, T end, float duration,
                          TweenOptions options = {});

    static TweenHandle anchoredPosition(RectTransform& rt, Vec2 end, float duration, TweenOptions options = {});
    static TweenHandle anchoredPositionX(RectTransform& rt, float x, float duration, TweenOptions options = {});
    // The transform scale of owner's object.
    static TweenHandle scale(Component& owner, Vec3 end, float duration, TweenOptions options = {});
    static TweenHandle alpha(CanvasGroup& group, float end, float duration, TweenOptions options = {});
    static TweenHandle color(Graphic& graphic, Color end, float duration, TweenOptions options = {});
    // The alpha of a graphic's colour.
    static TweenHandle fade(Graphic& graphic, float alpha, float duration, TweenOptions options = {});

private:
    static float lerp(float a, float b, float s) { return a + (b - a) * s; }
    static Vec2 lerp(Vec2 a, Vec2 b, float s) { return {lerp(a.x, b.x, s), lerp(a.y, b.y, s)}; }
    static Vec3 lerp(Vec3 a, Vec3 b, float s) { return {lerp(a.x, b.x, s), lerp(a.y, b.y, s), lerp(a.z, b.z, s)}; }
    static Color lerp(Color a, Color b, float s) {
        return {lerp(a.r, b.r, s), lerp(a.g, b.g, s), lerp(a.b, b.b, s), lerp(a.a, b.a, s)};
    }
    static double frameTime(bool unscaled) { return unscaled ? Time::unscaledDeltaTime() : Time::deltaTime(); }

    // Not a template: one routine for every value type, which only sees the eased share.
    // begin takes the start value once the delay is over; apply writes the value at a share.
    static Routine run(std::shared_ptr<TweenHandle::State> state, std::function<void()> begin,
                       std::function<void(float)> apply, float duration, TweenOptions options);
};

template <class T>
TweenHandle Tween::to(Component& owner, std::function<T()> get, std::function<void(T)> set, T end, float duration,
                      TweenOptions options) {
    auto state = std::make_shared<TweenHandle::State>();
    std::weak_ptr<TweenHandle::State> weak = state;
    // The end value is written only while the owner lives: a handle may outlive its object.
    state->finish = [weak, owner = Ref<Component>(&owner), set, end, onComplete = options.onComplete] {
        auto s = weak.lock();
        if (!s || s->done) return;
        s->done = true;
        if (!owner) return;
        set(end);
        if (onComplete) onComplete();
    };
    if (!owner.gameObject() || !owner.gameObject()->activeInHierarchy() || owner.isDestroyed()) {
        state->finish();
        return TweenHandle(state);
    }
    auto start = std::make_shared<T>();
    std::function<void()> begin = [start, get = std::move(get)] { *start = get(); };
    std::function<void(float)> apply = [start, set, end](float share) { set(lerp(*start, end, share)); };
    state->routine =
        owner.startRoutine(run(state, std::move(begin), std::move(apply), duration, std::move(options)), "tween");
    return TweenHandle(state);
}

}  // namespace eng
