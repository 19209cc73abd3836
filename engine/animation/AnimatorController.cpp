/*
 * Reads a controller from JSON and writes it back. fromJson works in order of dependence,
 * parameters and clips before layers and a layer's states before its transitions, because names
 * are turned into indices or clip pointers as they are read and an unknown one throws. Nested
 * eachOf calls add the place of the fault to the error. toJson goes back to names and leaves out
 * empty lists and several plain values.
 */
#include "engine/animation/AnimatorController.h"

namespace eng {

namespace {

using detail::enumByName;
using detail::numberAt;
using detail::onlyKeys;
using detail::stringAt;

// A missing key counts as an empty list. Each level puts its own position in front of the error,
// so a fault reads like: layers[0]: states[2]: transitions[1]: no state 'Run' in the layer.
template <class F>
void eachOf(const nlohmann::json& j, const char* key, F&& f) {
    if (!j.contains(key)) return;
    if (!j[key].is_array()) throw FieldError(std::string("\"") + key + "\" must be an array");
    for (std::size_t i = 0; i < j[key].size(); ++i) {
        try {
            f(j[key][i]);
        } catch (const FieldError& e) {
            throw FieldError(std::string(key) + "[" + std::to_string(i) + "]: " + e.what());
        }
    }
}

// A missing key gives the fallback, but 0, 1 or null is refused, not converted.
bool boolAt(const nlohmann::json& j, const char* key, bool fallback) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_boolean()) throw FieldError(std::string("\"") + key + "\" is true or false");
    return j[key].get<bool>();
}

// Needs c's parameters and all the layer's states to be in place, since both kinds of name are
// looked up at once. The target is looked up in the same layer, so a transition cannot lead into
// another one.
AnimatorTransition readTransition(const nlohmann::json& j, const AnimatorController& c, const AnimatorLayer& layer) {
    onlyKeys(j, {"to", "conditions", "exitTime", "duration", "offset", "canTransitionToSelf"}, "a transition");
    AnimatorTransition t;
    t.destination = stringAt(j, "to", "a transition");
    t.destinationIndex = layer.stateIndex(t.destination);
    if (t.destinationIndex < 0) throw FieldError("no state '" + t.destination + "' in the layer");
    // An exit time of 0 still sets hasExitTime, and that is enough to let a transition go without
    // conditions.
    if (j.contains("exitTime")) {
        t.hasExitTime = true;
        t.exitTime = numberAt(j, "exitTime", "a transition");
    }
    if (j.contains("duration")) t.duration = numberAt(j, "duration", "a transition");
    if (t.duration < 0) throw FieldError("a transition's duration is not negative");
    if (j.contains("offset")) t.offset = numberAt(j, "offset", "a transition");
    t.canTransitionToSelf = boolAt(j, "canTransitionToSelf", true);
    eachOf(j, "conditions", [&](const nlohmann::json& cj) {
        onlyKeys(cj, {"parameter", "mode", "threshold"}, "a condition");
        AnimatorCondition cond;
        cond.parameter = stringAt(cj, "parameter", "a condition");
        cond.parameterIndex = c.parameterIndex(cond.parameter);
        if (cond.parameterIndex < 0) throw FieldError("no parameter '" + cond.parameter + "'");
        if (cj.contains("mode")) cond.mode = enumByName<ConditionMode>(cj["mode"], kConditionModeNames, "\"mode\"");
        if (cj.contains("threshold")) cond.threshold = numberAt(cj, "threshold", "a condition");
        const auto type = c.parameters[cond.parameterIndex].type;
        // Bool and Trigger go with If and IfNot, the other types with the comparisons. A Trigger
        // with Greater has flag true and test false and is refused.
        const bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
        const bool test = cond.mode == ConditionMode::If || cond.mode == ConditionMode::IfNot;
        if (flag != test) throw FieldError("mode does not suit parameter '" + cond.parameter + "'");
        t.conditions.push_back(cond);
    });
    // Without both, the transition would be taken in every frame.
    if (!t.hasExitTime && t.conditions.empty()) throw FieldError("a transition needs conditions or an exit time");
    return t;
}

OrderedJson writeTransition(const AnimatorTransition& t) {
    OrderedJson j{{"to", t.destination}};
    if (!t.conditions.empty()) {
        OrderedJson& conds = j["conditions"] = OrderedJson::array();
        for (auto& c : t.conditions) {
            OrderedJson cj{{"parameter", c.parameter}, {"mode", kConditionModeNames[static_cast<int>(c.mode)]}};
            // Animator::holds does not look at the threshold for If and IfNot, so it is not
            // written.
            if (c.mode != ConditionMode::If && c.mode != ConditionMode::IfNot)
                cj["threshold"] = writeFloat(c.threshold);
            conds.push_back(std::move(cj));
        }
    }
    // Tested by the flag and not by the value, so that an exit time of 0 is kept.
    if (t.hasExitTime) j["exitTime"] = writeFloat(t.exitTime);
    if (t.duration != 0) j["duration"] = writeFloat(t.duration);
    if (t.offset != 0) j["offset"] = writeFloat(t.offset);
    if (!t.canTransitionToSelf) j["canTransitionToSelf"] = false;
    return j;
}

}  // namespace

// The -1 for an unknown name is what fromJson tests to spot duplicates and bad references. Names
// are unique in a layer that fromJson built, so there the first match is the only one.
int AnimatorLayer::stateIndex(const std::string& state) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == state) return static_cast<int>(i);
    return -1;
}

// The index is also the slot in Animator's params_, so the order of parameters must not change
// while conditions or a bound animator rely on it.
int AnimatorController::parameterIndex(const std::string& parameter) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameter) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::fromJson(const nlohmann::json& j) {
    onlyKeys(j, {"name", "parameters", "clips", "layers"}, "a controller");
    auto c = std::make_shared<AnimatorController>();
    if (j.contains("name")) c->name = stringAt(j, "name", "a controller");
    eachOf(j, "parameters", [&](const nlohmann::json& pj) {
        onlyKeys(pj, {"name", "type", "default"}, "a parameter");
        AnimatorParameter p;
        p.name = stringAt(pj, "name", "a parameter");
        if (c->parameterIndex(p.name) >= 0) throw FieldError("parameter '" + p.name + "' is declared twice");
        if (pj.contains("type"))
            p.type = enumByName<AnimatorParameterType>(pj["type"], kAnimatorParameterTypeNames, "\"type\"");
        // A number with a fraction is refused for an Int, while a whole number is fine for a
        // Float. No branch takes a Trigger, so a default on a Trigger throws whatever its value.
        if (pj.contains("default")) {
            const auto& d = pj["default"];
            if (d.is_boolean() && (p.type == AnimatorParameterType::Bool))
                p.defaultValue = d.get<bool>() ? 1.0f : 0.0f;
            else if (d.is_number() && p.type == AnimatorParameterType::Float)
                p.defaultValue = d.get<float>();
            else if (d.is_number_integer() && p.type == AnimatorParameterType::Int)
                p.defaultValue = static_cast<float>(d.get<int>());
            else
                throw FieldError("\"default\" does not suit the parameter's type");
        }
        c->parameters.push_back(p);
    });
    eachOf(j, "clips", [&](const nlohmann::json& cj) {
        auto clip = AnimationClip::fromJson(cj);
        // States refer to clips by name, so two clips of one name could not be told apart.
        for (auto& other : c->clips)
            if (other->name == clip->name) throw FieldError("clip '" + clip->name + "' is declared twice");
        c->clips.push_back(std::move(clip));
    });
    // eachOf lets a missing or empty list pass, so the need for at least one layer is checked
    // here.
    if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty())
        throw FieldError("a controller needs \"layers\" (an array of at least one layer)");
    eachOf(j, "layers", [&](const nlohmann::json& lj) {
        onlyKeys(lj, {"name", "defaultState", "states", "anyState"}, "a layer");
        AnimatorLayer layer;
        if (lj.contains("name")) layer.name = stringAt(lj, "name", "a layer");
        // States first, so that transitions can name any state of the layer.
        eachOf(lj, "states", [&](const nlohmann::json& sj) {
            onlyKeys(sj, {"name", "clip", "speed", "transitions"}, "a state");
            AnimatorState s;
            s.name = stringAt(sj, "name", "a state");
            if (layer.stateIndex(s.name) >= 0) throw FieldError("state '" + s.name + "' is declared twice");
            if (sj.contains("clip")) {
                s.clipName = stringAt(sj, "clip", "a state");
                // The state shares the object in c->clips; Animator::ready compares these pointers
                // to find the bound clip.
                for (auto& clip : c->clips)
                    if (clip->name == s.clipName) s.clip = clip;
                if (!s.clip) throw FieldError("no clip '" + s.clipName + "' in the controller");
            }
            if (sj.contains("speed")) s.speed = numberAt(sj, "speed", "a state");
            layer.states.push_back(std::move(s));
        });
        if (layer.states.empty()) throw FieldError("a layer needs at least one state");
        // This second pass may use the name directly, since the first has proved it a string and
        // unique. No state is added here, so the reference s stays good while transitions are
        // appended.
        eachOf(lj, "states", [&](const nlohmann::json& sj) {
            AnimatorState& s = layer.states[static_cast<std::size_t>(layer.stateIndex(sj["name"].get<std::string>()))];
            eachOf(sj, "transitions",
                   [&](const nlohmann::json& tj) { s.transitions.push_back(readTransition(tj, *c, layer)); });
        });
        eachOf(lj, "anyState",
               [&](const nlohmann::json& tj) { layer.anyStateTransitions.push_back(readTransition(tj, *c, layer)); });
        if (lj.contains("defaultState")) {
            layer.defaultState = layer.stateIndex(stringAt(lj, "defaultState", "a layer"));
            if (layer.defaultState < 0)
                throw FieldError("no default state '" + lj["defaultState"].get<std::string>() + "'");
        }
        c->layers.push_back(std::move(layer));
    });
    return c;
}

OrderedJson AnimatorController::toJson() const {
    OrderedJson j;
    if (!name.empty()) j["name"] = name;
    if (!parameters.empty()) {
        OrderedJson& out = j["parameters"] = OrderedJson::array();
        for (auto& p : parameters) {
            OrderedJson pj{{"name", p.name}, {"type", kAnimatorParameterTypeNames[static_cast<int>(p.type)]}};
            // A default of 0 is left out. A Trigger gets none in either case, as fromJson would
            // refuse it.
            if (p.defaultValue != 0) {
                if (p.type == AnimatorParameterType::Bool)
                    pj["default"] = true;
                else if (p.type == AnimatorParameterType::Float || p.type == AnimatorParameterType::Int)
                    pj["default"] = writeFloat(p.defaultValue);
            }
            out.push_back(std::move(pj));
        }
    }
    if (!clips.empty()) {
        OrderedJson& out = j["clips"] = OrderedJson::array();
        // The clip's own toJson is called here, not FieldCodec, so a clip with an assetName is
        // also written out in full, through the counterpart of the AnimationClip::fromJson used
        // for reading.
        for (auto& c : clips) out.push_back(c->toJson());
    }
    OrderedJson& layersOut = j["layers"] = OrderedJson::array();
    for (auto& l : layers) {
        OrderedJson lj;
        if (!l.name.empty()) lj["name"] = l.name;
        // Needs a layer with at least one state and a defaultState that is a valid index.
        lj["defaultState"] = l.states[static_cast<std::size_t>(l.defaultState)].name;
        OrderedJson& states = lj["states"] = OrderedJson::array();
        for (auto& s : l.states) {
            OrderedJson sj{{"name", s.name}};
            // clipName is what gets saved, so code that changes a state's clip has to set clipName
            // along with it.
            if (!s.clipName.empty()) sj["clip"] = s.clipName;
            if (s.speed != 1) sj["speed"] = writeFloat(s.speed);
            if (!s.transitions.empty()) {
                OrderedJson& ts = sj["transitions"] = OrderedJson::array();
                for (auto& t : s.transitions) ts.push_back(writeTransition(t));
            }
            states.push_back(std::move(sj));
        }
        if (!l.anyStateTransitions.empty()) {
            OrderedJson& ts = lj["anyState"] = OrderedJson::array();
            for (auto& t : l.anyStateTransitions) ts.push_back(writeTransition(t));
        }
        layersOut.push_back(std::move(lj));
    }
    return j;
}

}  // namespace eng
