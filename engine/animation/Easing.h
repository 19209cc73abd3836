#pragma once
// Easing curves: how a tween's progress (0..1 of its duration) becomes the share of the way
// from its start value to its end value. Every curve gives 0 at 0 and 1 at 1; Back and Elastic
// overshoot in between.

namespace eng {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased share at progress t (clamped to 0..1).
float ease(Ease e, float t);

}  // namespace eng
