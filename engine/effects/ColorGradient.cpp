/*
 * Evaluates a colour gradient and converts it to and from its scene-file forms. Reading turns a
 * plain colour into a single key at time 0, and writing turns such a key back into a plain colour.
 * evaluate() relies on the rising key order that read() enforces; keys set from code are not
 * checked.
 */
#include "engine/effects/ColorGradient.h"

#include <string>

namespace eng {

Color ColorGradient::evaluate(float t) const {
    if (keys.empty()) return {};
    if (t <= keys.front().time) return keys.front().color;
    if (t >= keys.back().time) return keys.back().color;
    // The end checks leave t strictly between the first and last times, so the search stops at the
    // last key at the latest.
    std::size_t i = 1;
    while (keys[i].time < t) ++i;
    const GradientKey& a = keys[i - 1];
    const GradientKey& b = keys[i];
    const float span = b.time - a.time;
    if (span <= 0) return b.color;
    // With keys at 0.2 and 0.6, t = 0.3 gives f = 0.25, a quarter of the way to the later colour.
    const float f = (t - a.time) / span;
    return {a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
            a.color.b + (b.color.b - a.color.b) * f, a.color.a + (b.color.a - a.color.a) * f};
}

void FieldCodec<ColorGradient>::read(ColorGradient& out, const nlohmann::json& j, ReferenceResolver& r) {
    if (!j.is_array() || j.empty()) throw FieldError("expected a colour or keys [{\"time\": t, \"color\": c}, ...]");
    if (j[0].is_number()) {
        Color c;
        FieldCodec<Color>::read(c, j, r);
        out = ColorGradient({{0, c}});
        return;
    }
    // Keys are gathered locally, so a fault in a later key leaves out unchanged.
    std::vector<GradientKey> keys;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& k = j[i];
        const std::string where = "key " + std::to_string(i) + ": ";
        if (!k.is_object() || !k.contains("time") || !k.contains("color") || k.size() != 2)
            throw FieldError(where + "expected {\"time\": t, \"color\": [r, g, b, a]}");
        GradientKey key;
        try {
            FieldCodec<float>::read(key.time, k["time"], r);
            FieldCodec<Color>::read(key.color, k["color"], r);
        } catch (const FieldError& e) {
            throw FieldError(where + e.what());
        }
        // Equal times are allowed and make a hard step: at that time the earlier key's colour
        // holds, and just after it the blend starts from the later one.
        if (!keys.empty() && key.time < keys.back().time) throw FieldError(where + "time goes back");
        keys.push_back(key);
    }
    out = ColorGradient(std::move(keys));
}

OrderedJson FieldCodec<ColorGradient>::write(const ColorGradient& v, ReferenceWriter& w) {
    if (v.keys.size() == 1 && v.keys[0].time == 0) return FieldCodec<Color>::write(v.keys[0].color, w);
    // read() rejects an empty array, so a gradient without keys is written as the default colour
    // that evaluate() returns for it.
    if (v.keys.empty()) return FieldCodec<Color>::write(Color{}, w);
    OrderedJson out = OrderedJson::array();
    for (const GradientKey& k : v.keys) {
        OrderedJson key = OrderedJson::object();
        key["time"] = writeFloat(k.time);
        key["color"] = FieldCodec<Color>::write(k.color, w);
        out.push_back(std::move(key));
    }
    return out;
}

}  // namespace eng
