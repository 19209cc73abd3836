/*
 * Resolves clips against one root object, then carries sampled values through a pose onto the
 * objects. bind() turns paths and names into indices of one target table; the table only grows, so
 * the indices of clips bound earlier stay valid. After the last bind the pose has to be reset to
 * size(); then sample() fills it clip by clip and apply() writes the slots that were set. Events
 * go their own way, through fire(). Component fields are read and written as JSON through their
 * reflected field, while transform values and the active state are set directly.
 */
#include "engine/animation/AnimationBindings.h"

#include <cmath>

#include <spdlog/spdlog.h>

namespace eng {

namespace {

// Curves write plain values: nothing to resolve or spell.
struct NoReferences : ReferenceResolver, ReferenceWriter {
    // Throwing FieldError lets bindCurve() and write() treat a field that asks for an object like
    // any other value that does not fit.
    GameObject* resolveObject(const std::string& path) override {
        throw FieldError("an animated value holds no reference ('" + path + "')");
    }
    std::optional<std::string> pathOf(const GameObject&) override { return std::nullopt; }
};

// Vector and colour letters share the indices 0 to 3, so .y and .g both give 1; -1 marks a letter
// that is no channel.
int channelOf(char c) {
    switch (c) {
    case 'x':
    case 'r': return 0;
    case 'y':
    case 'g': return 1;
    case 'z':
    case 'b': return 2;
    case 'w':
    case 'a': return 3;
    default: return -1;
    }
}

// The address tells two live objects apart even when their names or types are the same.
std::string keyOf(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

// Clearing set_ makes the next put() on each slot write in full, whatever its weight.
void AnimationPose::reset(std::size_t targets) {
    values_.assign(targets, {});
    set_.assign(targets, 0);
}

// The first value put into a slot is taken whole even at a small weight, as there is nothing to
// blend from. After that, 2 in the slot and 6 at weight 0.25 give 2 + (6 - 2) * 0.25 = 3. An index
// of -1 or past the last reset size is ignored.
void AnimationPose::put(int i, const float* v, int count, float weight) {
    if (i < 0 || static_cast<std::size_t>(i) >= values_.size()) return;
    auto& dst = values_[i];
    const bool blend = set_[i] && weight < 1;
    for (int c = 0; c < count; ++c) dst[c] = blend ? dst[c] + (v[c] - dst[c]) * weight : v[c];
    set_[i] = 1;
}

// localTime is a time within the clip, as AnimationClip::localTime() gives it. Active states go in
// as 1 or 0 so that they blend like numbers; write() turns the result back into on or off at 0.5.
void BoundClip::sample(float localTime, AnimationPose& pose, float weight) const {
    float v[4];
    for (std::size_t i = 0; i < clip->curves.size(); ++i) {
        if (curveTargets[i] < 0) continue;
        const auto& curve = clip->curves[i].curve;
        curve.evaluate(localTime, v);
        pose.put(curveTargets[i], v, curve.channels(), weight);
    }
    for (std::size_t i = 0; i < clip->activeCurves.size(); ++i) {
        if (activeTargets[i] < 0) continue;
        v[0] = clip->activeCurves[i].valueAt(localTime) ? 1.0f : 0.0f;
        pose.put(activeTargets[i], v, 1, weight);
    }
}

// The receiver is found by the event's position in clip->events, so the pointers must come from
// this very clip. An event that was not bound, or whose component is no longer there, is passed
// over.
void BoundClip::fire(const std::vector<const AnimationEvent*>& events) const {
    for (const AnimationEvent* e : events) {
        const auto index = static_cast<std::size_t>(e - clip->events.data());
        if (index >= receivers.size()) continue;
        const Receiver& r = receivers[index];
        Component* target = r.target.get();
        if (!target || !r.method) continue;
        try {
            r.method->invoke(*target, e->arg);
        } catch (const std::exception& ex) {
            spdlog::error("animation event {} of clip '{}' at {}s failed: {}", e->method, clip->name, e->time,
                          ex.what());
        }
    }
}

// A leading "./" is cut off before the search, so "./arm/hand" and "arm/hand" reach the same
// object.
GameObject* AnimationBindings::resolve(const std::string& path) const {
    if (path.empty() || path == ".") return root_;
    return root_->find(path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

// A second curve with the same key gets the existing index, which is what lets two clips blend in
// one pose slot. If it gives another number of values it gets -1 and is skipped, since the slot is
// written with the count stored first.
int AnimationBindings::findOrAdd(Target t) {
    for (std::size_t i = 0; i < targets_.size(); ++i)
        if (targets_[i].key == t.key) return targets_[i].count == t.count ? static_cast<int>(i) : -1;
    targets_.push_back(std::move(t));
    return static_cast<int>(targets_.size()) - 1;
}

int AnimationBindings::bindCurve(const FieldCurve& c, const std::string& clipName) {
    auto fail = [&](const std::string& why) {
        spdlog::warn("clip '{}': curve {} {}.{} not bound: {}", clipName, c.path, c.component, c.field, why);
        return -1;
    };
    GameObject* obj = resolve(c.path);
    if (!obj) return fail("no object at that path");
    Target t;
    t.object = Ref<GameObject>(obj);
    t.count = c.curve.channels();
    std::string field = c.field;
    // Exactly one letter may follow the first dot: "color.r" becomes field "color" with channel 0,
    // while "color.red" and "a.b.x" are refused.
    if (const auto dot = field.find('.'); dot != std::string::npos) {
        if (dot + 2 != field.size() || channelOf(field.back()) < 0)
            return fail("a channel is one of .x .y .z .w .r .g .b .a");
        t.channel = channelOf(field.back());
        field.resize(dot);
        if (t.count != 1) return fail("a curve on one channel has one value per key");
    }
    if (c.component == "Transform") {
        using K = Target::Kind;
        t.kind = field == "localPosition"   ? K::Position
                 : field == "localRotation" ? K::Rotation
                 : field == "localScale"    ? K::Scale
                                            : K::Field;
        if (t.kind == K::Field) return fail("Transform animates localPosition, localRotation and localScale");
        // Rotation is a single number, the other two have three: "localPosition.z" (channel 2)
        // passes, "localPosition.w" (channel 3) does not.
        const int size = t.kind == K::Rotation ? 1 : 3;
        if (t.channel >= size || (t.channel < 0 && t.count != size)) return fail("the values do not fit the field");
        // The key keeps the channel suffix, so "localPosition" and "localPosition.x" are separate
        // targets; if both are animated, the one bound later is written last.
        t.key = keyOf(obj) + "/Transform." + c.field;
        return findOrAdd(std::move(t));
    }
    std::string typeName = c.component;
    std::size_t nth = 0;
    // The number counts from zero among components of the same type: "Type#1" is the second one,
    // and a bare "Type" the first.
    if (const auto hash = typeName.find('#'); hash != std::string::npos) {
        try {
            nth = std::stoul(typeName.substr(hash + 1));
        } catch (const std::exception&) {
            return fail("a component is written \"Type\" or \"Type#n\"");
        }
        typeName.resize(hash);
    }
    const TypeInfo* type = TypeRegistry::global().find(typeName);
    if (!type) return fail("unknown component type");
    Component* comp = nullptr;
    // nth goes down only for a live component of the right type, because the tests before it cut
    // the condition short.
    for (auto& candidate : obj->components())
        if (&candidate->typeInfo() == type && !candidate->isDestroyed() && nth-- == 0) {
            comp = candidate.get();
            break;
        }
    if (!comp) return fail("the object has no such component");
    t.component = Ref<Component>(comp);
    t.field = type->field(field);
    if (!t.field) return fail("the component has no such field");
    // The field's present value shows its form: a number, or an array the curve must fit.
    NoReferences none;
    OrderedJson now;
    try {
        now = t.field->write(*comp, none);
    } catch (const FieldError& e) {
        return fail(e.what());
    }
    // A field written as [1, 2, 3] takes channel .z or a curve of three values, but neither .w nor
    // a curve of two.
    const bool fits = t.channel >= 0
                          ? now.is_array() && static_cast<int>(now.size()) > t.channel && now[t.channel].is_number()
                      : t.count == 1 ? now.is_number() && !now.is_boolean()
                                     : now.is_array() && static_cast<int>(now.size()) == t.count;
    if (!fits) return fail("the values do not fit the field (" + now.dump() + ")");
    if (t.channel < 0 && t.count == 1) {
        // A number field says whether it takes fractions only by reading one (floats are
        // written as whole numbers when they are); its value is put back as it was.
        const nlohmann::json was = nlohmann::json::parse(now.dump());
        try {
            t.field->read(*comp, 0.5, none);
        } catch (const FieldError&) {
            t.integral = true;
        }
        t.field->read(*comp, was, none);
    }
    t.key = keyOf(comp) + "." + c.field;
    return findOrAdd(std::move(t));
}

// Each curve, active curve and event adds exactly one entry, even when it is not found, because
// sample() and fire() pair these lists with the clip's by index.
BoundClip AnimationBindings::bind(std::shared_ptr<const AnimationClip> clip) {
    BoundClip b;
    b.clip = clip;
    for (auto& c : clip->curves) b.curveTargets.push_back(bindCurve(c, clip->name));
    for (auto& a : clip->activeCurves) {
        GameObject* obj = resolve(a.path);
        if (!obj) {
            spdlog::warn("clip '{}': active keys of {} not bound: no object at that path", clip->name, a.path);
            b.activeTargets.push_back(-1);
            continue;
        }
        Target t;
        t.object = Ref<GameObject>(obj);
        t.kind = Target::Kind::Active;
        t.key = keyOf(obj) + "/active";
        b.activeTargets.push_back(findOrAdd(std::move(t)));
    }
    for (auto& e : clip->events) {
        BoundClip::Receiver r;
        const auto dot = e.method.rfind('.');
        GameObject* obj = resolve(e.path);
        const TypeInfo* type = TypeRegistry::global().find(e.method.substr(0, dot));
        Component* comp = obj && type ? obj->getComponent(*type) : nullptr;
        const MethodInfo* method = type ? type->method(e.method.substr(dot + 1)) : nullptr;
        if (!comp || !method)
            spdlog::warn("clip '{}': event {} at {}s not bound: {}", clip->name, e.method, e.time,
                         !obj    ? "no object at '" + e.path + "'"
                         : !type ? std::string("unknown component type")
                         : !comp ? "the object has no such component"
                                 : std::string("no such bindable method"));
        else
            r = {Ref<Component>(comp), method};
        b.receivers.push_back(r);
    }
    return b;
}

void AnimationBindings::write(const Target& t, const std::array<float, 4>& v) const {
    GameObject* obj = t.object.get();
    if (!obj) return;
    using K = Target::Kind;
    // Indexing from x relies on y and z lying directly behind it in Vec3.
    auto set3 = [&](Vec3& dst) {
        if (t.channel >= 0)
            (&dst.x)[t.channel] = v[0];
        else
            dst = {v[0], v[1], v[2]};
    };
    switch (t.kind) {
    case K::Position: set3(obj->transform.localPosition); return;
    case K::Scale: set3(obj->transform.localScale); return;
    case K::Rotation: obj->transform.localRotation = v[0]; return;
    case K::Active:
        // setActive() is called only on a change, not on every write of the same state.
        if (obj->activeSelf() != (v[0] >= 0.5f)) obj->setActive(v[0] >= 0.5f);
        return;
    case K::Field: break;
    }
    Component* comp = t.component.get();
    if (!comp) return;
    NoReferences none;
    try {
        nlohmann::json value;
        // lround takes halves away from zero, so 2.5 becomes 3.
        if (t.channel < 0 && t.count == 1) {
            // A whole-number field takes the nearest whole number.
            value = t.integral ? nlohmann::json(std::lround(v[0])) : nlohmann::json(v[0]);
        } else if (t.channel < 0) {
            value = nlohmann::json::array();
            for (int c = 0; c < t.count; ++c) value.push_back(v[c]);
        } else {
            // One channel: the others keep the values the field has now.
            const OrderedJson now = t.field->write(*comp, none);
            // With the field at [1, 2, 3], a value of 9 on .y writes [1, 9, 3]. Reading the field
            // at this moment keeps what an earlier target of the same apply() wrote to the other
            // channels.
            value = nlohmann::json::array();
            for (std::size_t i = 0; i < now.size(); ++i)
                value.push_back(static_cast<int>(i) == t.channel ? v[0] : now[i].get<float>());
        }
        t.field->read(*comp, value, none);
    } catch (const FieldError& e) {
        spdlog::warn("animated field {}.{} not written: {}", comp->typeInfo().name, t.field->name, e.what());
    }
}

// has() does not check its index, so the pose must have been reset to at least size() slots since
// the last bind().
void AnimationBindings::apply(const AnimationPose& pose) const {
    for (std::size_t i = 0; i < targets_.size(); ++i)
        if (pose.has(i)) write(targets_[i], pose.value(i));
}

}  // namespace eng
