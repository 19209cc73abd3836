#pragma once
// What an animated root's clips write to, found once: each curve's target (a reflected field of
// a component, a channel of one, a transform value, an object's active state) and each event's
// bound method. Curves of several clips on the same target share one entry, so a crossfade can
// blend them. A target that cannot be found is logged once when the clip is bound and skipped.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"

namespace eng {

// The values sampled for each target of a table in one frame, before they are written.
class AnimationPose {
public:
    void reset(std::size_t targets);
    // Sets target i to v, or with weight < 1 blends from the value already there towards v.
    void put(int i, const float* v, int count, float weight);
    bool has(std::size_t i) const { return set_[i] != 0; }
    const std::array<float, 4>& value(std::size_t i) const { return values_[i]; }

private:
    std::vector<std::array<float, 4>> values_;
    std::vector<std::uint8_t> set_;
};

// A clip resolved against one root: target indices of its curves and active curves (-1: not
// found), and its events' receivers.
struct BoundClip {
    std::shared_ptr<const AnimationClip> clip;
    std::vector<int> curveTargets, activeTargets;
    struct Receiver {
        Ref<Component> target;
        const MethodInfo* method = nullptr;
    };
    std::vector<Receiver> receivers;  // one per event of the clip

    // Puts the clip's values at localTime into the pose with the given weight.
    void sample(float localTime, AnimationPose& pose, float weight) const;
    // Calls the methods of the given events (pointers into clip->events); a method that throws
    // is logged, the rest still run.
    void fire(const std::vector<const AnimationEvent*>& events) const;
};

class AnimationBindings {
public:
    explicit AnimationBindings(GameObject& root) : root_(&root) {}

    BoundClip bind(std::shared_ptr<const AnimationClip> clip);
    std::size_t size() const { return targets_.size(); }
    // Writes every target that the pose holds.
    void apply(const AnimationPose& pose) const;
    // An object below the root by a clip path ("" or "." the root itself), or nullptr.
    GameObject* resolve(const std::string& path) const;

private:
    struct Target {
        Ref<GameObject> object;
        Ref<Component> component;  // empty for the transform and the active state
        const FieldInfo* field = nullptr;
        enum class Kind { Field, Position, Rotation, Scale, Active } kind = Kind::Field;
        int channel = -1;       // one channel of a vector or colour field, or -1 for the whole value
        int count = 1;          // values the curve gives
        bool integral = false;  // a whole-number field
        std::string key;        // what makes two curves the same target
    };
    int findOrAdd(Target t);
    int bindCurve(const FieldCurve& c, const std::string& clipName);
    void write(const Target& t, const std::array<float, 4>& v) const;

    GameObject* root_;
    std::vector<Target> targets_;
};

}  // namespace eng
