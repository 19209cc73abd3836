#pragma once
// Start values of particles: a float or a colour that is either constant or drawn at random
// between two (uniformly, one random number per value, so a colour mixes its two ends and never
// leaves the line between them).
//
// Scene-file forms: a float is a number or [min, max]; a colour is [r, g, b(, a)] or
// [[r, g, b, a], [r, g, b, a]].

#include "engine/Math.h"
#include "engine/Reflection.h"

namespace eng {

struct FloatRange {
    float min = 0, max = 0;

    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}  // NOLINT: a constant reads as a range
    FloatRange(float lo, float hi) : min(lo), max(hi) {}
    bool constant() const { return min == max; }
    // At 0..1 between the two.
    float at(float t) const { return min + (max - min) * t; }
    friend bool operator==(const FloatRange&, const FloatRange&) = default;
};

struct ColorRange {
    Color min, max;

    ColorRange() = default;
    ColorRange(Color c) : min(c), max(c) {}  // NOLINT: a constant reads as a range
    ColorRange(Color a, Color b) : min(a), max(b) {}
    bool constant() const { return min == max; }
    Color at(float t) const {
        return {min.r + (max.r - min.r) * t, min.g + (max.g - min.g) * t, min.b + (max.b - min.b) * t,
                min.a + (max.a - min.a) * t};
    }
    friend bool operator==(const ColorRange&, const ColorRange&) = default;
};

template <>
struct FieldCodec<FloatRange> {
    static void read(FloatRange& out, const nlohmann::json& j, ReferenceResolver&) {
        if (j.is_number()) {
            out = FloatRange(j.get<float>());
            return;
        }
        if (!j.is_array() || j.size() != 2) throw FieldError("expected a number or [min, max]");
        out = FloatRange(readFloatAt(j, 0, 2), readFloatAt(j, 1, 2));
    }
    static OrderedJson write(const FloatRange& v, ReferenceWriter&) {
        if (v.constant()) return writeFloat(v.min);
        return {writeFloat(v.min), writeFloat(v.max)};
    }
    static void copy(FloatRange& dst, const FloatRange& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldCodec<ColorRange> {
    static void read(ColorRange& out, const nlohmann::json& j, ReferenceResolver& r) {
        if (j.is_array() && j.size() == 2 && j[0].is_array()) {
            Color a, b;
            FieldCodec<Color>::read(a, j[0], r);
            FieldCodec<Color>::read(b, j[1], r);
            out = ColorRange(a, b);
            return;
        }
        Color c;
        FieldCodec<Color>::read(c, j, r);
        out = ColorRange(c);
    }
    static OrderedJson write(const ColorRange& v, ReferenceWriter& w) {
        if (v.constant()) return FieldCodec<Color>::write(v.min, w);
        return {FieldCodec<Color>::write(v.min, w), FieldCodec<Color>::write(v.max, w)};
    }
    static void copy(ColorRange& dst, const ColorRange& src, const CloneMap&) { dst = src; }
};

}  // namespace eng
