#pragma once
// The legacy animation component: named clips, each with a state of its own (time, speed, wrap
// mode, enabled), played on the objects below the component's object. play(name) stops the
// other states and plays that one (from its start if it was stopped; a state already playing
// goes on); stop() stops every state and rewinds it. Each frame the playing states advance by
// the scaled frame time × their speed, fire the events passed on the way and write their pose
// (later states win where two animate the same value). A state playing Once stops after its
// last frame and leaves that frame shown; ClampForever holds it and stays playing.

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationBindings.h"

namespace eng {

class AnimationState {
public:
    std::string name;
    std::shared_ptr<const AnimationClip> clip;
    double time = 0;  // seconds since the start, counting the loops
    float speed = 1;
    bool enabled = false;  // playing: the state advances and writes its pose
    float weight = 1;      // states do not blend: every playing state writes in full
    WrapMode wrapMode = WrapMode::Once;

    float length() const { return clip ? clip->length : 0.0f; }
    double normalizedTime() const { return length() > 0 ? time / length() : 0.0; }
    void setNormalizedTime(double t) { time = t * length(); }
    bool playing() const { return enabled; }

private:
    friend class Animation;
    bool atStart = true;  // events at the very first moment are still due
    std::size_t bound = 0;
};

class Animation : public Component {
    GLIMMORA_COMPONENT(Animation)
public:
    std::vector<std::shared_ptr<AnimationClip>> clips;
    std::string clip;               // the clip that play() and playAutomatically start
    bool playAutomatically = true;  // play `clip` when the component first starts

    // False (logged) when there is no clip of that name.
    bool play(const std::string& name);
    bool play();
    void stop();
    void stop(const std::string& name);
    void rewind(const std::string& name);
    bool isPlaying(const std::string& name) const;
    bool isPlaying() const;
    // A clip's state by name, or nullptr; states keep the order of the clips.
    AnimationState* state(const std::string& name);
    AnimationState* operator[](const std::string& name) { return state(name); }
    const std::vector<AnimationState>& states();
    int getClipCount() const { return static_cast<int>(clips.size()); }
    // Adds a clip under a name (replacing a clip of that name).
    void addClip(std::shared_ptr<AnimationClip> c, const std::string& name);

    void start() override;
    void update() override;

    static void reflect(TypeBuilder<Animation>& t) {
        t.field("clips", &Animation::clips)
            .field("clip", &Animation::clip)
            .field("playAutomatically", &Animation::playAutomatically)
            .method("play", &Animation::playByName)
            .method("stop", static_cast<void (Animation::*)()>(&Animation::stop));
    }

private:
    void playByName(const std::string& name) { play(name); }
    void ready();
    void writePose();

    std::vector<std::shared_ptr<AnimationClip>> boundClips_;
    std::unique_ptr<AnimationBindings> bindings_;
    std::vector<BoundClip> bound_;
    std::vector<AnimationState> states_;
    AnimationPose pose_;
    std::vector<const AnimationEvent*> due_;
};

}  // namespace eng
