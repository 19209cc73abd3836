#pragma once
// A keyed curve of one to four channels (a float, a vector, a colour) sampled at a time. Each
// key says how the segment after it runs to the next key: held (constant), straight (linear) or
// smooth (cubic Hermite with automatic tangents). Before the first key the curve holds the first
// value, after the last key the last value.

#include <array>
#include <vector>

namespace eng {

enum class KeyMode { Constant, Linear, Smooth };

struct Keyframe {
    float time = 0;
    std::array<float, 4> value{};
    KeyMode mode = KeyMode::Linear;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys in increasing time; throws std::invalid_argument when two keys share a time, the
    // times go backwards, there are no keys, or channels is not 1 to 4.
    AnimationCurve(int channels, std::vector<Keyframe> keys);

    int channels() const { return channels_; }
    const std::vector<Keyframe>& keys() const { return keys_; }
    // Writes channels() values at time t.
    void evaluate(float t, float* out) const;
    float evaluate(float t) const {
        float v[4];
        evaluate(t, v);
        return v[0];
    }

private:
    int channels_ = 1;
    std::vector<Keyframe> keys_;
    // The slope of each channel at each key, used where a smooth segment begins or ends.
    std::vector<std::array<float, 4>> slopes_;
};

}  // namespace eng
