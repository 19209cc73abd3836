/*
 * Plays a controller as one state machine per layer. ready() turns the controller into tables
 * (bound clips, parameter values, a LayerRun per layer) that the private methods index directly,
 * so it has to succeed first. update then steps the layers in order, firing events on the way, and
 * writes one combined pose at the end. Parameters are shared by the layers, so a trigger used up
 * by one layer is already gone when a later layer is stepped in that frame.
 */
#include "engine/animation/Animator.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/Time.h"

namespace eng {

// Binding happens on first use. The pointer comparison means the tables are rebuilt when a
// different controller is assigned, not when the current one is edited in place.
bool Animator::ready() {
    if (!controller || !gameObject()) return false;
    if (bound_ == controller) return true;
    // A new controller: bind its clips to the objects below this one and start every layer in
    // its default state.
    bound_ = controller;
    bindings_ = std::make_unique<AnimationBindings>(*gameObject());
    clips_.clear();
    for (auto& clip : controller->clips) clips_.push_back(bindings_->bind(clip));
    stateClips_.clear();
    for (auto& layer : controller->layers) {
        std::vector<int> byState;
        for (auto& s : layer.states) {
            int index = -1;
            // States share the clip objects of the controller's list, so comparing pointers finds
            // the slot in clips_; a state without a clip keeps -1.
            for (std::size_t i = 0; i < controller->clips.size(); ++i)
                if (controller->clips[i] == s.clip) index = static_cast<int>(i);
            byState.push_back(index);
        }
        stateClips_.push_back(std::move(byState));
    }
    // Each animator gets its own copy of the defaults, so objects playing one controller do not
    // share parameter values.
    params_.clear();
    for (auto& p : controller->parameters) params_.push_back(p.defaultValue);
    layers_.assign(controller->layers.size(), {});
    for (std::size_t i = 0; i < layers_.size(); ++i) layers_[i].state = controller->layers[i].defaultState;
    return true;
}

const BoundClip* Animator::clipOf(std::size_t layer, int state) const {
    if (state < 0) return nullptr;
    const int i = stateClips_[layer][static_cast<std::size_t>(state)];
    return i < 0 ? nullptr : &clips_[static_cast<std::size_t>(i)];
}

double Animator::lengthOf(std::size_t layer, int state) const {
    const BoundClip* c = clipOf(layer, state);
    return c ? c->clip->length : 0.0;
}

// A state without a clip (or with an empty one) counts its normalized time in seconds.
double Animator::normalized(std::size_t layer, int state, double time) const {
    // The time is not wrapped: 3 seconds into a looping 2 second clip is 1.5.
    const double len = lengthOf(layer, state);
    return len > 0 ? time / len : time;
}

// All conditions must hold, so an empty list holds too; a transition with an exit time alone
// depends on that.
bool Animator::holds(const AnimatorTransition& t) const {
    for (auto& c : t.conditions) {
        const float v = params_[static_cast<std::size_t>(c.parameterIndex)];
        bool ok = false;
        switch (c.mode) {
        case ConditionMode::If: ok = v != 0; break;
        case ConditionMode::IfNot: ok = v == 0; break;
        case ConditionMode::Greater: ok = v > c.threshold; break;
        case ConditionMode::Less: ok = v < c.threshold; break;
        case ConditionMode::Equals: ok = v == c.threshold; break;
        case ConditionMode::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// The first match in list order wins, with the any-state list ahead of the state's own. Normalized
// time keeps growing through the loops, so an exit time of 1.5 on a 2 second clip is reached at 3
// seconds and stays reached while the time moves forward.
const AnimatorTransition* Animator::pick(std::size_t layer) const {
    const LayerRun& run = layers_[layer];
    const AnimatorLayer& def = controller->layers[layer];
    for (auto& t : def.anyStateTransitions) {
        if (!t.canTransitionToSelf && t.destinationIndex == run.state) continue;
        if (t.hasExitTime && normalized(layer, run.state, run.time) < t.exitTime) continue;
        if (holds(t)) return &t;
    }
    if (run.state < 0) return nullptr;
    for (auto& t : def.states[static_cast<std::size_t>(run.state)].transitions) {
        if (t.hasExitTime && normalized(layer, run.state, run.time) < t.exitTime) continue;
        if (holds(t)) return &t;
    }
    return nullptr;
}

void Animator::enter(std::size_t layer, const AnimatorTransition& t) {
    LayerRun& run = layers_[layer];
    // Triggers are used up by the transition that took them.
    for (auto& c : t.conditions)
        if (controller->parameters[static_cast<std::size_t>(c.parameterIndex)].type == AnimatorParameterType::Trigger)
            params_[static_cast<std::size_t>(c.parameterIndex)] = 0;
    // The outgoing state is saved before run.state and run.time are overwritten below. Without a
    // duration, from is -1, which the other methods read as no fade.
    if (t.duration > 0) {
        run.from = run.state;
        run.fromTime = run.time;
        run.fromAtStart = run.atStart;
        run.fadeElapsed = 0;
        run.fadeDuration = t.duration;
    } else {
        run.from = -1;
    }
    run.state = t.destinationIndex;
    const double len = lengthOf(layer, run.state);
    // The offset is a fraction of the clip: 0.25 into a 2 second clip starts at 0.5 seconds.
    // Without a clip it is plain seconds.
    run.time = t.offset * (len > 0 ? len : 1.0);
    run.atStart = true;
}

// Serves both sides of a crossfade: time and atStart refer to the fields of the state being moved.
// With a negative state speed the time runs back and eventsCrossed finds nothing.
void Animator::advanceState(std::size_t layer, int state, double& time, bool& atStart, double seconds) {
    const double before = time;
    time += seconds * controller->layers[layer].states[static_cast<std::size_t>(state)].speed;
    const BoundClip* c = clipOf(layer, state);
    if (!c || c->clip->events.empty()) {
        atStart = false;
        return;
    }
    due_.clear();
    // Clips in states hold their last frame unless they loop.
    const WrapMode mode = c->clip->loops(c->clip->wrapMode) ? c->clip->wrapMode : WrapMode::ClampForever;
    c->clip->eventsCrossed(before, time, atStart, mode, due_);
    // Cleared before firing: if an event's method calls play() on this layer, the atStart that
    // play() sets must survive this call.
    atStart = false;
    c->fire(due_);
}

// Splits the frame at exit points and fade ends. At 0.9 s of a 1 s state with exit time 1 and
// speed 1, a 0.3 s frame plays 0.1 s, takes the transition in the next pass and plays the other
// 0.2 s in the new state.
void Animator::stepLayer(std::size_t layer, double seconds) {
    // Each pass takes a due transition, then plays up to the next exit time or the frame's end;
    // a bound on the passes keeps a circle of zero-length states from stalling the frame.
    for (int pass = 0; pass < 16; ++pass) {
        LayerRun& run = layers_[layer];
        // No transition is looked for during a fade, so a crossfade runs to its end unless play()
        // cuts it.
        if (run.from < 0)
            if (const AnimatorTransition* t = pick(layer)) enter(layer, *t);
        // This comes after the pick, so a frame of zero time still takes a due transition.
        if (seconds <= 0 || run.state < 0) return;
        double step = seconds, snap = -1;
        const AnimatorState& state = controller->layers[layer].states[static_cast<std::size_t>(run.state)];
        if (run.from < 0 && state.speed > 0) {
            const double len = lengthOf(layer, run.state), unit = len > 0 ? len : 1.0;
            for (auto& t : state.transitions)
                if (t.hasExitTime && holds(t)) {
                    // Frame time left until the exit point: exit time 1 on a 2 second clip, at 1.5
                    // s and speed 2, gives 0.25 s. The nearest of several exits wins; one already
                    // behind gives zero or less and is skipped.
                    const double need = (t.exitTime * unit - run.time) / state.speed;
                    if (need > 0 && need < step) {
                        step = need;
                        snap = t.exitTime * unit;
                    }
                }
        } else if (run.from >= 0) {
            // Stopping at the fade's end lets the next pass pick transitions again within this
            // frame.
            step = std::min(step, run.fadeDuration - run.fadeElapsed);
        }
        advanceState(layer, run.state, run.time, run.atStart, step);
        // Land on the exit point itself, whatever the rounding of the division above.
        if (snap >= 0) run.time = std::max(run.time, snap);
        if (run.from >= 0) {
            advanceState(layer, run.from, run.fromTime, run.fromAtStart, step);
            run.fadeElapsed += step;
            if (run.fadeElapsed >= run.fadeDuration) run.from = -1;
        }
        seconds -= step;
    }
}

void Animator::writePose() {
    pose_.reset(bindings_->size());
    for (std::size_t l = 0; l < layers_.size(); ++l) {
        const LayerRun& run = layers_[l];
        auto put = [&](int state, double time, float weight) {
            const BoundClip* c = clipOf(l, state);
            if (!c) return;
            const WrapMode mode = c->clip->loops(c->clip->wrapMode) ? c->clip->wrapMode : WrapMode::ClampForever;
            c->sample(c->clip->localTime(time, mode), pose_, weight);
        };
        if (run.from >= 0) {
            // The outgoing state goes in first at full weight, then the incoming one by the share
            // of the fade done: 0.05 s of 0.2 s is 0.25. fadeDuration is above zero here, since
            // enter sets from only for such a transition.
            put(run.from, run.fromTime, 1);
            put(run.state, run.time, static_cast<float>(run.fadeElapsed / run.fadeDuration));
        } else {
            put(run.state, run.time, 1);
        }
    }
    bindings_->apply(pose_);
}

void Animator::update() {
    if (!ready()) return;
    const double dt = (unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()) * speed;
    // Every layer is stepped before the pose is written, so event methods run before this frame's
    // pose is applied.
    for (std::size_t l = 0; l < layers_.size(); ++l) stepLayer(l, dt);
    writePose();
}

void Animator::play(const std::string& state, int layer, float normalizedTime) {
    if (!ready()) {
        spdlog::warn("Animator on '{}': play('{}') without a controller", gameObject() ? gameObject()->name : "",
                     state);
        return;
    }
    int found = -1, index = -1;
    for (int l = 0; l < layerCount(); ++l) {
        if (layer >= 0 && l != layer) continue;
        index = controller->layers[static_cast<std::size_t>(l)].stateIndex(state);
        if (index >= 0) {
            found = l;
            break;
        }
    }
    if (found < 0) {
        spdlog::warn("Animator on '{}': no state '{}' on layer {}", gameObject()->name, state, layer);
        return;
    }
    LayerRun& run = layers_[static_cast<std::size_t>(found)];
    // Resetting the whole run drops a fade in progress and sets atStart, so events at the starting
    // time are still due when the state next advances. Parameters and the other layers are left as
    // they are.
    run = {};
    run.state = index;
    const double len = lengthOf(static_cast<std::size_t>(found), index);
    run.time = normalizedTime * (len > 0 ? len : 1.0);
    writePose();
}

// Finds the slot in params_ that the setters write and the getters read. The type must match, so
// setFloat on an Int parameter is logged and ignored. Without a controller it returns null and
// logs nothing.
float* Animator::parameter(const std::string& name, AnimatorParameterType type, const char* what) {
    if (!ready()) return nullptr;
    const int i = controller->parameterIndex(name);
    if (i < 0 || controller->parameters[static_cast<std::size_t>(i)].type != type) {
        spdlog::warn("Animator on '{}': {}('{}'): no such parameter of that type", gameObject()->name, what, name);
        return nullptr;
    }
    return &params_[static_cast<std::size_t>(i)];
}

void Animator::setTrigger(const std::string& name) {
    if (float* p = parameter(name, AnimatorParameterType::Trigger, "setTrigger")) *p = 1;
}
void Animator::resetTrigger(const std::string& name) {
    if (float* p = parameter(name, AnimatorParameterType::Trigger, "resetTrigger")) *p = 0;
}
void Animator::setBool(const std::string& name, bool value) {
    if (float* p = parameter(name, AnimatorParameterType::Bool, "setBool")) *p = value ? 1.0f : 0.0f;
}
void Animator::setFloat(const std::string& name, float value) {
    if (float* p = parameter(name, AnimatorParameterType::Float, "setFloat")) *p = value;
}
void Animator::setInteger(const std::string& name, int value) {
    if (float* p = parameter(name, AnimatorParameterType::Int, "setInteger")) *p = static_cast<float>(value);
}
// Reading binds lazily like everything else, so the getters reach the non-const lookup.
bool Animator::getBool(const std::string& name) const {
    float* p = const_cast<Animator*>(this)->parameter(name, AnimatorParameterType::Bool, "getBool");
    return p && *p != 0;
}
float Animator::getFloat(const std::string& name) const {
    float* p = const_cast<Animator*>(this)->parameter(name, AnimatorParameterType::Float, "getFloat");
    return p ? *p : 0.0f;
}
int Animator::getInteger(const std::string& name) const {
    float* p = const_cast<Animator*>(this)->parameter(name, AnimatorParameterType::Int, "getInteger");
    return p ? static_cast<int>(*p) : 0;
}

AnimatorStateInfo Animator::getCurrentAnimatorStateInfo(int layer) const {
    auto* self = const_cast<Animator*>(this);
    if (!self->ready() || layer < 0 || layer >= layerCount()) return {};
    const auto l = static_cast<std::size_t>(layer);
    const LayerRun& run = layers_[l];
    if (run.state < 0) return {};
    const AnimatorState& s = controller->layers[l].states[static_cast<std::size_t>(run.state)];
    const BoundClip* c = clipOf(l, run.state);
    return {s.name, static_cast<float>(normalized(l, run.state, run.time)), static_cast<float>(lengthOf(l, run.state)),
            s.speed, c && c->clip->loops(c->clip->wrapMode)};
}

std::vector<AnimatorClipInfo> Animator::getCurrentAnimatorClipInfo(int layer) const {
    auto* self = const_cast<Animator*>(this);
    if (!self->ready() || layer < 0 || layer >= layerCount()) return {};
    const auto l = static_cast<std::size_t>(layer);
    const LayerRun& run = layers_[l];
    const BoundClip* c = clipOf(l, run.state);
    if (!c) return {};
    const float w = run.from >= 0 ? static_cast<float>(run.fadeElapsed / run.fadeDuration) : 1.0f;
    return {{c->clip, w}};
}

// Does not bind, unlike the other getters, so the answer is false until something else has bound a
// controller.
bool Animator::isInTransition(int layer) const {
    return layer >= 0 && static_cast<std::size_t>(layer) < layers_.size() &&
           layers_[static_cast<std::size_t>(layer)].from >= 0;
}

}  // namespace eng
