/*
 * Checks a curve's keys and works out their slopes once, in the constructor, so that evaluate only
 * has to find a segment and blend its two ends. Sampling changes no state, so times may come in
 * any order. A default-constructed curve has no keys and yields zeros.
 */
#include "engine/animation/AnimationCurve.h"

#include <algorithm>
#include <stdexcept>

namespace eng {

AnimationCurve::AnimationCurve(int channels, std::vector<Keyframe> keys) : channels_(channels), keys_(std::move(keys)) {
    if (channels_ < 1 || channels_ > 4) throw std::invalid_argument("a curve has 1 to 4 channels");
    if (keys_.empty()) throw std::invalid_argument("a curve needs at least one key");
    for (std::size_t i = 1; i < keys_.size(); ++i)
        if (!(keys_[i].time > keys_[i - 1].time)) throw std::invalid_argument("key times must increase");
    // Automatic tangents: the slope through the two neighbours, flat at the ends and where a key
    // is a peak or a dip, so a smooth curve never overshoots its keys.
    slopes_.assign(keys_.size(), {});
    for (std::size_t i = 1; i + 1 < keys_.size(); ++i) {
        const Keyframe &a = keys_[i - 1], &k = keys_[i], &b = keys_[i + 1];
        for (int c = 0; c < channels_; ++c) {
            // With keys (0, 0), (1, 2), (3, 3) as time and value, left is 2 and right is 1, so the
            // middle slope is 3 / 3 = 1.
            const float left = k.value[c] - a.value[c], right = b.value[c] - k.value[c];
            slopes_[i][c] = left * right <= 0 ? 0.0f : (b.value[c] - a.value[c]) / (b.time - a.time);
        }
    }
}

void AnimationCurve::evaluate(float t, float* out) const {
    if (keys_.empty()) {
        std::fill(out, out + channels_, 0.0f);
        return;
    }
    if (t <= keys_.front().time || keys_.size() == 1) {
        std::copy_n(keys_.front().value.begin(), channels_, out);
        return;
    }
    if (t >= keys_.back().time) {
        std::copy_n(keys_.back().value.begin(), channels_, out);
        return;
    }
    const auto next =
        std::upper_bound(keys_.begin(), keys_.end(), t, [](float time, const Keyframe& k) { return time < k.time; });
    // The returns above leave t between the first and the last key, so both i and i + 1 exist.
    const std::size_t i = static_cast<std::size_t>(next - keys_.begin()) - 1;
    const Keyframe &a = keys_[i], &b = keys_[i + 1];
    const float h = b.time - a.time, s = (t - a.time) / h;
    for (int c = 0; c < channels_; ++c) {
        switch (a.mode) {
        case KeyMode::Constant: out[c] = a.value[c]; break;
        case KeyMode::Linear: out[c] = a.value[c] + (b.value[c] - a.value[c]) * s; break;
        case KeyMode::Smooth: {
            const float s2 = s * s, s3 = s2 * s;
            // Slopes are per second, so h scales them to the 0..1 range of s. Halfway from (0, 0)
            // with slope 0 to (1, 2) with slope 1 this gives 0.5 * 2 - 0.125 * 1 = 0.875.
            out[c] = (2 * s3 - 3 * s2 + 1) * a.value[c] + (s3 - 2 * s2 + s) * h * slopes_[i][c] +
                     (-2 * s3 + 3 * s2) * b.value[c] + (s3 - s2) * h * slopes_[i + 1][c];
            break;
        }
        }
    }
}

}  // namespace eng
