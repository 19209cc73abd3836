/*
 * Maps a tween's progress to an eased share with closed-form formulas and no stored state. ease()
 * clamps its input, returns the two ends unchanged and picks a formula for anything in between.
 * The power and bounce curves share the helpers above it, while the others are written out in
 * place.
 */
#include "engine/animation/Easing.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979f;

float inPow(float t, int n) { return std::pow(t, static_cast<float>(n)); }
float outPow(float t, int n) { return 1 - std::pow(1 - t, static_cast<float>(n)); }
float inOutPow(float t, int n) {
    return t < 0.5f ? std::pow(2.0f, static_cast<float>(n - 1)) * std::pow(t, static_cast<float>(n))
                    : 1 - std::pow(-2 * t + 2, static_cast<float>(n)) / 2;
}

// Four parabolas that meet at 1. Since n equals d * d, the first reaches 1 at t = 1 / d; the later
// ones are shifted to their lowest points, 0.75, 0.9375 and 0.984375, so changing one constant
// alone breaks the joins.
float outBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace

float ease(Ease e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // The ends are exact for every curve (the exponential and elastic forms only come close).
    if (t == 0 || t == 1) return t;
    constexpr float back = 1.70158f, back2 = back * 1.525f;
    constexpr float elastic = 2 * kPi / 3, elastic2 = 2 * kPi / 4.5f;
    switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return inPow(t, 2);
    case Ease::OutQuad: return outPow(t, 2);
    case Ease::InOutQuad: return inOutPow(t, 2);
    case Ease::InCubic: return inPow(t, 3);
    case Ease::OutCubic: return outPow(t, 3);
    case Ease::InOutCubic: return inOutPow(t, 3);
    case Ease::InQuart: return inPow(t, 4);
    case Ease::OutQuart: return outPow(t, 4);
    case Ease::InOutQuart: return inOutPow(t, 4);
    case Ease::InQuint: return inPow(t, 5);
    case Ease::OutQuint: return outPow(t, 5);
    case Ease::InOutQuint: return inOutPow(t, 5);
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo: return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    // The subtracted square wins early on, so the share goes below 0: t = 0.5 gives about -0.088.
    case Ease::InBack: return (back + 1) * t * t * t - back * t * t;
    case Ease::OutBack: {
        const float u = t - 1;
        return 1 + (back + 1) * u * u * u + back * u * u;
    }
    case Ease::InOutBack:
        return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((back2 + 1) * 2 * t - back2)) / 2
                        : (std::pow(2 * t - 2, 2.0f) * ((back2 + 1) * (t * 2 - 2) + back2) + 2) / 2;
    case Ease::InElastic: return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * elastic);
    case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * elastic) + 1;
    case Ease::InOutElastic:
        return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * elastic2)) / 2
                        : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * elastic2)) / 2 + 1;
    // The in form is the out form reversed in time and value; InOutBounce fits one of each into
    // half the range.
    case Ease::InBounce: return 1 - outBounce(1 - t);
    case Ease::OutBounce: return outBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    }
    // A value outside the enum ends up here and moves linearly.
    return t;
}

}  // namespace eng
