#pragma once
// An animator's controller: data that says which clips an animator plays and when it moves from
// one to the next. It has parameters (bool, float, int, trigger), its clips, and layers; each
// layer has states that play a clip, a default state, and transitions from a state or from any
// state, taken when their conditions hold (and, with an exit time, once the state has played
// that far), with a crossfade over "duration" seconds or at once. The JSON form is in this
// folder's README.

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"

namespace eng {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
inline constexpr const char* kAnimatorParameterTypeNames[] = {"Float", "Int", "Bool", "Trigger"};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Trigger;
    float defaultValue = 0;  // bools and triggers: 0 or 1
};

// If / IfNot: a bool or trigger is set or not; Greater, Less, Equals, NotEqual: a float or int
// against the threshold.
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
inline constexpr const char* kConditionModeNames[] = {"If", "IfNot", "Greater", "Less", "Equals", "NotEqual"};

struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
    int parameterIndex = -1;  // resolved when the controller is read
};

struct AnimatorTransition {
    std::string destination;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;               // normalized time of the source state
    float duration = 0;               // seconds of crossfade; 0 switches at once
    float offset = 0;                 // normalized time the destination starts at
    bool canTransitionToSelf = true;  // for transitions from any state
    int destinationIndex = -1;
};

struct AnimatorState {
    std::string name;
    std::string clipName;  // empty: a state that animates nothing
    std::shared_ptr<const AnimationClip> clip;
    float speed = 1;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    std::vector<AnimatorState> states;
    int defaultState = 0;
    std::vector<AnimatorTransition> anyStateTransitions;
    int stateIndex(const std::string& state) const;
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<std::shared_ptr<AnimationClip>> clips;  // in the controller's order
    std::vector<AnimatorLayer> layers;
    // The "package:P/N" name the controller was read under; scene files write that name back.
    std::string assetName;

    int parameterIndex(const std::string& parameter) const;
    // Throws FieldError naming the place of the fault (unknown clips, states or parameters).
    static std::shared_ptr<AnimatorController> fromJson(const nlohmann::json& j);
    OrderedJson toJson() const;
};

// Controllers inside scene files: the controller's JSON object, or the "package:P/N" name of a
// package's controller.
template <>
struct FieldCodec<std::shared_ptr<AnimatorController>> {
    static void read(std::shared_ptr<AnimatorController>& out, const nlohmann::json& j, ReferenceResolver&) {
        out = j.is_null()     ? nullptr
              : j.is_string() ? AnimationAssets::controller(j.get<std::string>())
                              : AnimatorController::fromJson(j);
    }
    static OrderedJson write(const std::shared_ptr<AnimatorController>& v, ReferenceWriter&) {
        if (v && !v->assetName.empty()) return v->assetName;
        return v ? v->toJson() : OrderedJson(nullptr);
    }
    // Controllers are shared data; each animator keeps its own parameters and states.
    static void copy(std::shared_ptr<AnimatorController>& dst, const std::shared_ptr<AnimatorController>& src,
                     const CloneMap&) {
        dst = src;
    }
};

}  // namespace eng
