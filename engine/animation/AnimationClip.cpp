/*
 * Reads a clip from JSON, writes it back, and answers two questions of playback: where in the clip
 * a running time falls, and which events a step of time passes. fromJson() checks the data while
 * it parses and throws FieldError at the first mistake. It leaves each curve with at least one
 * key, key times strictly increasing, and events sorted and within the clip's length; the sampling
 * code relies on the keys being there and in order. Running times are doubles that count the
 * loops, and become a float only once folded into the clip.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace detail {

// Refusing unknown keys turns a misspelt optional key into an error instead of a silently used
// default.
void onlyKeys(const nlohmann::json& j, std::initializer_list<const char*> allowed, const char* what) {
    if (!j.is_object()) throw FieldError(std::string(what) + " must be an object");
    for (auto& item : j.items()) {
        const std::string& k = item.key();
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; }))
            throw FieldError("unknown key '" + k + "' of " + what);
    }
}

// The finiteness test comes after the conversion because a number such as 1e39 fits a double but
// not a float.
float numberAt(const nlohmann::json& j, const char* key, const char* what) {
    if (!j.contains(key) || !j[key].is_number())
        throw FieldError(std::string(what) + " needs \"" + key + "\" (a number)");
    const float v = j[key].get<float>();
    if (!std::isfinite(v)) throw FieldError(std::string(what) + ": \"" + key + "\" is not a finite number");
    return v;
}

std::string stringAt(const nlohmann::json& j, const char* key, const char* what) {
    if (!j.contains(key) || !j[key].is_string())
        throw FieldError(std::string(what) + " needs \"" + key + "\" (a string)");
    return j[key].get<std::string>();
}

}  // namespace detail

namespace {

using detail::enumByName;
using detail::numberAt;
using detail::onlyKeys;
using detail::stringAt;

// The names are indexed by the KeyMode value in toJson(), so their order must follow the enum's.
constexpr const char* kKeyModeNames[] = {"Constant", "Linear", "Smooth"};

// A key's value: a number (one channel) or an array of 2 to 4 numbers.
int readValue(const nlohmann::json& j, std::array<float, 4>& out) {
    if (j.is_number()) {
        out[0] = j.get<float>();
        return 1;
    }
    // An array of one number is refused: a single channel is written as a plain number. The
    // returned count is what readCurve() compares between keys.
    if (!j.is_array() || j.size() < 2 || j.size() > 4) throw FieldError("a key's value is a number or 2 to 4 numbers");
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) throw FieldError("a key's value is a number or 2 to 4 numbers");
        out[i] = j[i].get<float>();
    }
    return static_cast<int>(j.size());
}

// Runs f and puts the list name and index before the message of a FieldError. Nested calls build
// up a full path, as in "curves[2]: keys[0]: a key needs "value"". Other exceptions pass through
// unchanged.
template <class F>
auto at(const char* list, std::size_t i, F&& f) {
    try {
        return f();
    } catch (const FieldError& e) {
        throw FieldError(std::string(list) + "[" + std::to_string(i) + "]: " + e.what());
    }
}

FieldCurve readCurve(const nlohmann::json& j) {
    onlyKeys(j, {"path", "component", "field", "keys"}, "a curve");
    FieldCurve c;
    c.path = j.contains("path") ? stringAt(j, "path", "a curve") : ".";
    c.component = stringAt(j, "component", "a curve");
    c.field = stringAt(j, "field", "a curve");
    if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
        throw FieldError("a curve needs \"keys\" (an array of at least one key)");
    std::vector<Keyframe> keys;
    // Zero means that no key has been read yet; the first key sets the count and each later key
    // has to match it.
    int channels = 0;
    for (std::size_t i = 0; i < j["keys"].size(); ++i)
        at("keys", i, [&] {
            const auto& k = j["keys"][i];
            onlyKeys(k, {"time", "value", "mode"}, "a key");
            Keyframe key;
            key.time = numberAt(k, "time", "a key");
            if (!k.contains("value")) throw FieldError("a key needs \"value\"");
            const int n = readValue(k["value"], key.value);
            if (channels && n != channels) throw FieldError("every key of a curve has the same number of values");
            channels = n;
            if (k.contains("mode")) key.mode = enumByName<KeyMode>(k["mode"], kKeyModeNames, "\"mode\"");
            // Equal times are refused too, so two neighbouring keys always have a span above zero
            // between them.
            if (!keys.empty() && !(key.time > keys.back().time)) throw FieldError("key times must increase");
            keys.push_back(key);
        });
    c.curve = AnimationCurve(channels, std::move(keys));
    return c;
}

ActiveCurve readActive(const nlohmann::json& j) {
    onlyKeys(j, {"path", "keys"}, "an active curve");
    ActiveCurve a;
    a.path = j.contains("path") ? stringAt(j, "path", "an active curve") : ".";
    if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
        throw FieldError("an active curve needs \"keys\" (an array of at least one key)");
    for (std::size_t i = 0; i < j["keys"].size(); ++i)
        at("keys", i, [&] {
            const auto& k = j["keys"][i];
            onlyKeys(k, {"time", "value"}, "a key");
            const float t = numberAt(k, "time", "a key");
            if (!k.contains("value") || !k["value"].is_boolean())
                throw FieldError("an active key's value is true or false");
            // valueAt() stops at the first later key, so keys out of order would hide the ones
            // behind them.
            if (!a.keys.empty() && !(t > a.keys.back().first)) throw FieldError("key times must increase");
            a.keys.emplace_back(t, k["value"].get<bool>());
        });
    return a;
}

AnimationEvent readEvent(const nlohmann::json& j) {
    onlyKeys(j, {"time", "path", "method", "arg"}, "an event");
    AnimationEvent e;
    e.time = numberAt(j, "time", "an event");
    if (j.contains("path")) e.path = stringAt(j, "path", "an event");
    e.method = stringAt(j, "method", "an event");
    // bind() splits the name at its last dot, so both sides need at least one character:
    // "Door.open" passes, ".open" and "Door." do not.
    if (e.method.find('.') == std::string::npos || e.method.front() == '.' || e.method.back() == '.')
        throw FieldError("an event's method is written \"Type.method\"");
    if (j.contains("arg")) {
        const auto& a = j["arg"];
        // Integers are tested before numbers in general, because is_number() is true for them as
        // well and would turn 3 into a float.
        if (a.is_boolean())
            e.arg = a.get<bool>();
        else if (a.is_number_integer())
            e.arg = a.get<int>();
        else if (a.is_number())
            e.arg = a.get<float>();
        else if (a.is_string())
            e.arg = a.get<std::string>();
        else
            throw FieldError("an event's arg is true, false, a number or a string");
    }
    return e;
}

OrderedJson writeValue(const Keyframe& k, int channels) {
    if (channels == 1) return writeFloat(k.value[0]);
    OrderedJson a = OrderedJson::array();
    for (int c = 0; c < channels; ++c) a.push_back(writeFloat(k.value[c]));
    return a;
}

}  // namespace

// The last key at or before t decides, and before the first key its value already holds. With keys
// (1, true) and (2, false), t = 0.5 gives true, 1.9 true and 2 false. There must be at least one
// key, as front() is read without a test.
bool ActiveCurve::valueAt(float t) const {
    bool v = keys.front().second;
    for (auto& [time, on] : keys) {
        if (time > t) break;
        v = on;
    }
    return v;
}

// Folds a running time into the clip; a clip without length is always at 0, which also keeps fmod
// from dividing by zero. The folding is done in double, so a state that has looped for a long time
// keeps its precision.
float AnimationClip::localTime(double time, WrapMode mode) const {
    if (length <= 0) return 0;
    const double l = length;
    switch (mode) {
    case WrapMode::Loop: {
        // fmod keeps the sign of the time, so negative times are moved up by one period: with
        // length 2, -0.5 gives 1.5. A time of exactly 2 gives 0, the start of the next round.
        double p = std::fmod(time, l);
        if (p < 0) p += l;
        return static_cast<float>(p);
    }
    case WrapMode::PingPong: {
        // One period runs there and back. With length 2, a time of 3 lies past the turn and gives
        // 4 - 3 = 1.
        double p = std::fmod(time, 2 * l);
        if (p < 0) p += 2 * l;
        return static_cast<float>(p > l ? 2 * l - p : p);
    }
    default: return static_cast<float>(std::clamp(time, 0.0, l));
    }
}

// Appends the events passed between two running times, in order of time. The start is left out
// unless includeFrom is set, so that frames which share a boundary do not report the same moment
// twice. A step backwards reports nothing. The results point into this clip's events, so that
// vector must not change while they are in use; out is not cleared first.
void AnimationClip::eventsCrossed(double from, double to, bool includeFrom, WrapMode mode,
                                  std::vector<const AnimationEvent*>& out) const {
    if (to < from || events.empty()) return;
    struct Hit {
        double time;
        std::size_t index;
    };
    std::vector<Hit> hits;
    auto consider = [&](double t, std::size_t i) {
        if ((includeFrom ? t >= from : t > from) && t <= to) hits.push_back({t, i});
    };
    // A frame that steps over many periods still calls every moment, up to a bound that keeps a
    // tiny looping clip under a huge step from stalling the frame.
    constexpr long long kMaxPeriods = 100000;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const double e = events[i].time;
        if (!loops(mode)) {
            consider(e, i);
            continue;
        }
        const double period = mode == WrapMode::Loop ? length : 2.0 * length;
        // Skips the periods that ended before the step. With Loop, length 2, an event at 0.5 and a
        // step from 5 to 7, floor(4.5 / 2) = 2 starts at base 4; 4.5 is too early, 6.5 is
        // reported, and 8.5 ends the loop.
        const long long first = std::max(0LL, static_cast<long long>(std::floor((from - e) / period)));
        for (long long k = first; k < first + kMaxPeriods; ++k) {
            const double base = static_cast<double>(k) * period;
            // For PingPong the return pass has to lie beyond the step as well before the search
            // ends. With length 2, an event at 0.5 and a step from 3 to 4, the way there is at 0.5
            // and the way back at 3.5, and only the second is reported.
            if (base + e > to && (mode == WrapMode::Loop || base + 2.0 * length - e > to)) break;
            consider(base + e, i);
            // Running back, the moment is passed again (once for the ends, which the turn touches).
            if (mode == WrapMode::PingPong && e > 0 && e < length) consider(base + 2.0 * length - e, i);
        }
    }
    // The hits were gathered event by event, so they are put in order of time here; being stable,
    // the sort leaves events of the same moment in the order of the clip's list.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.time < b.time; });
    for (auto& h : hits) out.push_back(&events[h.index]);
}

std::shared_ptr<AnimationClip> AnimationClip::fromJson(const nlohmann::json& j) {
    onlyKeys(j, {"name", "length", "wrapMode", "curves", "active", "events"}, "a clip");
    auto clip = std::make_shared<AnimationClip>();
    clip->name = stringAt(j, "name", "a clip");
    if (j.contains("wrapMode")) clip->wrapMode = enumByName<WrapMode>(j["wrapMode"], kWrapModeNames, "\"wrapMode\"");
    // A missing list reads as empty, so the loops below never index j with a key it lacks. The
    // shared empty array is static because a reference to it is returned.
    auto list = [&](const char* key) -> const nlohmann::json& {
        static const nlohmann::json empty = nlohmann::json::array();
        if (!j.contains(key)) return empty;
        if (!j[key].is_array()) throw FieldError(std::string("\"") + key + "\" must be an array");
        return j[key];
    };
    for (std::size_t i = 0; i < list("curves").size(); ++i)
        clip->curves.push_back(at("curves", i, [&] { return readCurve(j["curves"][i]); }));
    for (std::size_t i = 0; i < list("active").size(); ++i)
        clip->activeCurves.push_back(at("active", i, [&] { return readActive(j["active"][i]); }));
    for (std::size_t i = 0; i < list("events").size(); ++i)
        clip->events.push_back(at("events", i, [&] { return readEvent(j["events"][i]); }));
    // Events of equal time keep the order they have in the file. Sorting has to be done before the
    // clip is bound, since receivers are matched to events by position.
    std::stable_sort(clip->events.begin(), clip->events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    // Without "length" the clip ends at its last key or event.
    float last = 0;
    for (auto& c : clip->curves) last = std::max(last, c.curve.keys().back().time);
    for (auto& a : clip->activeCurves) last = std::max(last, a.keys.back().first);
    for (auto& e : clip->events) last = std::max(last, e.time);
    // Keys up to 1.5 and an event at 2 give a length of 2. A clip with no keys or events gets 0,
    // and negative key times cannot pull the length below that.
    clip->length = j.contains("length") ? numberAt(j, "length", "a clip") : last;
    if (clip->length < 0) throw FieldError("a clip's length is not negative");
    // This needs the final length: one given in the JSON may be shorter than the last event, and
    // the clip is then refused. Keys beyond the length are allowed.
    for (auto& e : clip->events)
        if (e.time < 0 || e.time > clip->length)
            throw FieldError("event '" + e.method + "' at " + std::to_string(e.time) + " lies outside the clip");
    return clip;
}

OrderedJson AnimationClip::toJson() const {
    OrderedJson j;
    j["name"] = name;
    j["length"] = writeFloat(length);
    // Once is left out of the output, as Linear is for keys below. The name is looked up by the
    // enum's value, so kWrapModeNames must keep the order of WrapMode.
    if (wrapMode != WrapMode::Once) j["wrapMode"] = kWrapModeNames[static_cast<int>(wrapMode)];
    if (!curves.empty()) {
        OrderedJson& out = j["curves"] = OrderedJson::array();
        for (auto& c : curves) {
            OrderedJson keys = OrderedJson::array();
            for (auto& k : c.curve.keys()) {
                OrderedJson key{{"time", writeFloat(k.time)}, {"value", writeValue(k, c.curve.channels())}};
                if (k.mode != KeyMode::Linear) key["mode"] = kKeyModeNames[static_cast<int>(k.mode)];
                keys.push_back(std::move(key));
            }
            out.push_back(
                {{"path", c.path}, {"component", c.component}, {"field", c.field}, {"keys", std::move(keys)}});
        }
    }
    if (!activeCurves.empty()) {
        OrderedJson& out = j["active"] = OrderedJson::array();
        for (auto& a : activeCurves) {
            OrderedJson keys = OrderedJson::array();
            for (auto& [t, on] : a.keys) keys.push_back({{"time", writeFloat(t)}, {"value", on}});
            out.push_back({{"path", a.path}, {"keys", std::move(keys)}});
        }
    }
    if (!events.empty()) {
        OrderedJson& out = j["events"] = OrderedJson::array();
        for (auto& e : events) {
            OrderedJson ev{{"time", writeFloat(e.time)}, {"path", e.path}, {"method", e.method}};
            std::visit(
                [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    // Floats go through writeFloat like the other floats of the clip. An event
                    // without an argument holds monostate and gets no "arg" key at all.
                    if constexpr (std::is_same_v<V, float>)
                        ev["arg"] = writeFloat(v);
                    else if constexpr (!std::is_same_v<V, std::monostate>)
                        ev["arg"] = v;
                },
                e.arg);
            out.push_back(std::move(ev));
        }
    }
    return j;
}

}  // namespace eng
