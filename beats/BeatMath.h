#pragma once
// Small value helpers the beat tweens share: squared distances and interpolation of vectors
// and colours.

#include <cmath>

#include "engine/Math.h"

namespace beats {

// How close a tween must come to its target to count as arrived.
inline constexpr float arrivedSqr = 1e-10f;

inline float sqrDistance(eng::Vec3 a, eng::Vec3 b) {
    const eng::Vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
inline float sqrDistance(eng::Color a, eng::Color b) {
    const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b, al = a.a - b.a;
    return r * r + g * g + bl * bl + al * al;
}
// std::lerp per channel: at t = 1 each channel is exactly the target's.
inline eng::Vec3 lerp(eng::Vec3 a, eng::Vec3 b, float t) {
    return {std::lerp(a.x, b.x, t), std::lerp(a.y, b.y, t), std::lerp(a.z, b.z, t)};
}
inline eng::Color lerp(eng::Color a, eng::Color b, float t) {
    return {std::lerp(a.r, b.r, t), std::lerp(a.g, b.g, t), std::lerp(a.b, b.b, t), std::lerp(a.a, b.a, t)};
}

}  // namespace beats
