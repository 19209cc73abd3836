/*
 * Evaluates a piecewise-linear curve and converts it to and from scene JSON. Reading rejects keys
 * whose time goes back, because evaluation walks them in order.
 */
#include "engine/effects/ValueCurve.h"

#include <algorithm>
#include <string>

namespace eng {

// The two end checks leave only times strictly between the first and last key, so the walk stops
// inside the list. With keys (0, 1) and (1, 0.5), t = 0.5 gives 1 - 0.5 × 0.5 = 0.75.
float ValueCurve::evaluate(float t) const {
    if (keys.empty()) return constant;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The first key after t; keys are few, so a linear walk beats a search.
    std::size_t i = 1;
    while (keys[i].time < t) ++i;
    const CurveKey& a = keys[i - 1];
    const CurveKey& b = keys[i];
    const float span = b.time - a.time;
    if (span <= 0) return b.value;
    return a.value + (b.value - a.value) * ((t - a.time) / span);
}

void FieldCodec<ValueCurve>::read(ValueCurve& out, const nlohmann::json& j, ReferenceResolver&) {
    if (j.is_number()) {
        out = ValueCurve(j.get<float>());
        return;
    }
    if (!j.is_array() || j.empty()) throw FieldError("expected a number or keys [[time, value], ...]");
    std::vector<CurveKey> keys;
    for (std::size_t i = 0; i < j.size(); ++i) {
        try {
            keys.push_back({readFloatAt(j[i], 0, 2), readFloatAt(j[i], 1, 2)});
        } catch (const FieldError& e) {
            throw FieldError("key " + std::to_string(i) + ": " + e.what());
        }
        // Equal times pass and make a step: the earlier key's value holds at that time, the later
        // one's just after.
        if (i > 0 && keys[i].time < keys[i - 1].time) throw FieldError("key " + std::to_string(i) + ": time goes back");
    }
    out = ValueCurve(std::move(keys));
}

OrderedJson FieldCodec<ValueCurve>::write(const ValueCurve& v, ReferenceWriter&) {
    if (v.keys.empty()) return writeFloat(v.constant);
    OrderedJson out = OrderedJson::array();
    for (const CurveKey& k : v.keys) out.push_back({writeFloat(k.time), writeFloat(k.value)});
    return out;
}

}  // namespace eng
