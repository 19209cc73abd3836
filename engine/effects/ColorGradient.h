#pragma once
// A colour over 0..1 (a particle's age, the distance along a line): keys of (time, colour) mixed
// channel by channel in straight lines, held flat before the first key and after the last.
// Without keys it is white.
//
// Scene-file form: a colour [r, g, b(, a)] for a constant, or keys
// [{"time": 0, "color": [1, 0, 0, 1]}, {"time": 1, "color": [0, 0, 1, 0]}] in rising time.

#include <vector>

#include "engine/Math.h"
#include "engine/Reflection.h"

namespace eng {

struct GradientKey {
    float time = 0;
    Color color;
    friend bool operator==(const GradientKey&, const GradientKey&) = default;
};

struct ColorGradient {
    std::vector<GradientKey> keys;

    ColorGradient() = default;
    explicit ColorGradient(std::vector<GradientKey> k) : keys(std::move(k)) {}

    Color evaluate(float t) const;
    friend bool operator==(const ColorGradient&, const ColorGradient&) = default;
};

template <>
struct FieldCodec<ColorGradient> {
    static void read(ColorGradient& out, const nlohmann::json& j, ReferenceResolver& r);
    static OrderedJson write(const ColorGradient& v, ReferenceWriter& w);
    static void copy(ColorGradient& dst, const ColorGradient& src, const CloneMap&) { dst = src; }
};

}  // namespace eng
