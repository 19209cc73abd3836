#pragma once
// A value over 0..1 (a particle's age over its lifetime, the distance along a line): keys of
// (time, value) joined by straight lines, held flat before the first key and after the last.
// Without keys it is the constant `constant`.
//
// Scene-file form: a number (the constant), or keys as [[time, value], ...] in rising time.

#include <vector>

#include "engine/Math.h"
#include "engine/Reflection.h"

namespace eng {

struct CurveKey {
    float time = 0, value = 0;
    friend bool operator==(const CurveKey&, const CurveKey&) = default;
};

struct ValueCurve {
    float constant = 1;
    std::vector<CurveKey> keys;

    ValueCurve() = default;
    explicit ValueCurve(float c) : constant(c) {}
    explicit ValueCurve(std::vector<CurveKey> k) : keys(std::move(k)) {}

    float evaluate(float t) const;
    friend bool operator==(const ValueCurve&, const ValueCurve&) = default;
};

template <>
struct FieldCodec<ValueCurve> {
    static void read(ValueCurve& out, const nlohmann::json& j, ReferenceResolver&);
    static OrderedJson write(const ValueCurve& v, ReferenceWriter&);
    static void copy(ValueCurve& dst, const ValueCurve& src, const CloneMap&) { dst = src; }
};

}  // namespace eng
