#pragma once
// An animation clip: data that says, over a length of time, how fields of components below an
// animated root change (curves), when objects are shown or hidden (active keys) and which bound
// methods are called at which moments (events). A clip holds no objects: it names them by path
// relative to the root that plays it, so one clip serves every copy of a template. Sampling is a
// pure function of the time. The JSON form is in this folder's README.

#include <memory>
#include <string>
#include <vector>

#include "engine/Reflection.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/animation/AnimationCurve.h"

namespace eng {

// What happens after the end: Once and ClampForever hold the last frame (a legacy state
// playing Once stops there, ClampForever keeps playing); Loop starts over; PingPong runs back.
enum class WrapMode { Once, Loop, PingPong, ClampForever };
inline constexpr const char* kWrapModeNames[] = {"Once", "Loop", "PingPong", "ClampForever"};

// A curve on a reflected field: "path" to the object ("" or "." is the root), "component" its
// type ("Image", "Image#1" for the second; "Transform" for the object's transform), "field" a
// field name, with ".x" / ".r" ... for one channel of a vector or colour.
struct FieldCurve {
    std::string path, component, field;
    AnimationCurve curve;
};

// The active state of the object at "path", held from each key to the next.
struct ActiveCurve {
    std::string path;
    std::vector<std::pair<float, bool>> keys;
    bool valueAt(float t) const;
};

// A call of a bound method ("Type.method" on the object at "path") when the time passes "time".
struct AnimationEvent {
    float time = 0;
    std::string path = ".";
    std::string method;
    Value arg;
};

class AnimationClip {
public:
    std::string name;
    float length = 0;
    WrapMode wrapMode = WrapMode::Once;
    std::vector<FieldCurve> curves;
    std::vector<ActiveCurve> activeCurves;
    std::vector<AnimationEvent> events;  // in time order
    // The "package:P/N" name the clip was read under; scene files write that name back.
    std::string assetName;

    // The time inside the clip (0..length) for a time since the clip started.
    float localTime(double time) const { return localTime(time, wrapMode); }
    float localTime(double time, WrapMode mode) const;
    bool loops(WrapMode mode) const { return length > 0 && (mode == WrapMode::Loop || mode == WrapMode::PingPong); }

    // The events whose moments lie in (from, to] of the time since the clip started ([from, to]
    // with includeFrom), in the order they are passed; each moment of a looping clip counts once.
    // Nothing when to < from.
    void eventsCrossed(double from, double to, bool includeFrom, WrapMode mode,
                       std::vector<const AnimationEvent*>& out) const;

    // Throws FieldError naming the place of the fault.
    static std::shared_ptr<AnimationClip> fromJson(const nlohmann::json& j);
    OrderedJson toJson() const;
};

// Clips inside scene files: the clip's JSON object, or the "package:P/N" name of a package's clip.
template <>
struct FieldCodec<std::shared_ptr<AnimationClip>> {
    static void read(std::shared_ptr<AnimationClip>& out, const nlohmann::json& j, ReferenceResolver&) {
        out = j.is_null()     ? nullptr
              : j.is_string() ? AnimationAssets::clip(j.get<std::string>())
                              : AnimationClip::fromJson(j);
    }
    static OrderedJson write(const std::shared_ptr<AnimationClip>& v, ReferenceWriter&) {
        if (v && !v->assetName.empty()) return v->assetName;
        return v ? v->toJson() : OrderedJson(nullptr);
    }
    // Clips are shared data: copies of an object play the same clip.
    static void copy(std::shared_ptr<AnimationClip>& dst, const std::shared_ptr<AnimationClip>& src, const CloneMap&) {
        dst = src;
    }
};

namespace detail {
// Reads keys of the JSON object j: fails on any key not in `allowed`.
void onlyKeys(const nlohmann::json& j, std::initializer_list<const char*> allowed, const char* what);
float numberAt(const nlohmann::json& j, const char* key, const char* what);
std::string stringAt(const nlohmann::json& j, const char* key, const char* what);
// The enumeration value whose name (in `names`, in value order) the JSON text j is.
template <class E, std::size_t N>
E enumByName(const nlohmann::json& j, const char* const (&names)[N], const char* what) {
    if (j.is_string())
        for (std::size_t i = 0; i < N; ++i)
            if (j.get<std::string>() == names[i]) return static_cast<E>(i);
    std::string all;
    for (auto* n : names) all += std::string(all.empty() ? "" : ", ") + n;
    throw FieldError(std::string(what) + " is one of: " + all);
}
}  // namespace detail

}  // namespace eng
