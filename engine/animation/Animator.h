#pragma once
// The animator component: plays the states of its controller on the objects below its own
// (clip paths are relative to the animator's object). Each frame, on the scaled frame time
// (or the unscaled one), every layer takes the first transition whose conditions hold (from any
// state first, then from its current state), advances its state by the frame time × speed ×
// the state's speed, fires the clip events passed on the way, and writes the pose; a later
// layer overrides an earlier one where both animate the same value. A transition with an exit
// time is taken at that exact point within the frame, and the rest of the frame is played in the
// next state. Triggers stay set until a transition uses them (or resetTrigger).
//
// A disabled animator keeps its states and parameters; enabling it goes on from there. `play`
// switches at once and shows the state's pose at once.

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationBindings.h"
#include "engine/animation/AnimatorController.h"

namespace eng {

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;  // time / length, counting the loops; seconds for a state without a clip
    float length = 0;          // seconds of the state's clip
    float speed = 1;           // the state's speed
    bool loop = false;
    bool isName(const std::string& n) const { return name == n; }
};

struct AnimatorClipInfo {
    std::shared_ptr<const AnimationClip> clip;
    float weight = 1;
};

class Animator : public Component {
    GLIMMORA_COMPONENT(Animator)
public:
    std::shared_ptr<AnimatorController> controller;
    float speed = 1;
    bool unscaledTime = false;  // run on unscaled frame time (UI that moves while the game is paused)

    // The state named `state` on `layer` (-1: the first layer that has it), from normalizedTime.
    // An unknown state is logged and changes nothing.
    void play(const std::string& state, int layer = -1, float normalizedTime = 0);
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    void setBool(const std::string& name, bool value);
    void setFloat(const std::string& name, float value);
    void setInteger(const std::string& name, int value);
    bool getBool(const std::string& name) const;
    float getFloat(const std::string& name) const;
    int getInteger(const std::string& name) const;

    int layerCount() const { return controller ? static_cast<int>(controller->layers.size()) : 0; }
    // The state a layer is in (the one being faded to during a crossfade); empty without one.
    AnimatorStateInfo getCurrentAnimatorStateInfo(int layer) const;
    // The current state's clip, weighted by how far a crossfade into it has come; empty for a
    // state without a clip.
    std::vector<AnimatorClipInfo> getCurrentAnimatorClipInfo(int layer) const;
    bool isInTransition(int layer) const;

    void update() override;

    static void reflect(TypeBuilder<Animator>& t) {
        t.field("controller", &Animator::controller)
            .field("speed", &Animator::speed)
            .field("unscaledTime", &Animator::unscaledTime)
            .method("play", &Animator::playByName)
            .method("setTrigger", &Animator::setTrigger)
            .method("resetTrigger", &Animator::resetTrigger);
    }

private:
    struct LayerRun {
        int state = -1;
        double time = 0;      // seconds into the state's clip
        bool atStart = true;  // events at the state's very first moment are still due
        int from = -1;        // the state faded from, or -1
        double fromTime = 0;
        bool fromAtStart = false;
        double fadeElapsed = 0, fadeDuration = 0;
    };

    void playByName(const std::string& state) { play(state); }
    bool ready();
    void stepLayer(std::size_t layer, double seconds);
    const AnimatorTransition* pick(std::size_t layer) const;
    bool holds(const AnimatorTransition& t) const;
    void enter(std::size_t layer, const AnimatorTransition& t);
    void advanceState(std::size_t layer, int state, double& time, bool& atStart, double seconds);
    const BoundClip* clipOf(std::size_t layer, int state) const;
    double lengthOf(std::size_t layer, int state) const;
    double normalized(std::size_t layer, int state, double time) const;
    void writePose();
    float* parameter(const std::string& name, AnimatorParameterType type, const char* what);

    std::shared_ptr<AnimatorController> bound_;
    std::unique_ptr<AnimationBindings> bindings_;
    std::vector<BoundClip> clips_;              // by the controller's clip order
    std::vector<std::vector<int>> stateClips_;  // per layer and state: index into clips_ or -1
    std::vector<float> params_;
    std::vector<LayerRun> layers_;
    AnimationPose pose_;
    std::vector<const AnimationEvent*> due_;
};

}  // namespace eng
