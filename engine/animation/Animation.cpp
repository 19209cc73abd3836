/*
 * Plays clips on an object by advancing a time per clip state, firing the events passed and
 * writing the sampled pose through shared bindings. The states are derived from the public clip
 * list and rebuilt lazily, so the methods that need them call ready() first. Each frame, update()
 * moves the times, then writes the pose, and only then ends finished clips.
 */
#include "engine/animation/Animation.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/Time.h"

namespace eng {

void Animation::ready() {
    // Compares clip pointers and their order, so a clip edited in place is not bound again.
    // Without an object there are no states, and play() returns false.
    if (!gameObject() || boundClips_ == clips) return;
    // The clip list changed: bind the clips again, keeping the states of clips still there.
    std::vector<AnimationState> old = std::move(states_);
    boundClips_ = clips;
    bindings_ = std::make_unique<AnimationBindings>(*gameObject());
    bound_.clear();
    states_.clear();
    for (auto& c : clips) {
        if (!c) continue;
        AnimationState s;
        s.wrapMode = c->wrapMode;
        // Carries over time, speed and whether it was playing for the same clip pointer. The index
        // is set anew below, since it can shift: with clips A and B, removing A moves B from 1 to
        // 0.
        for (auto& o : old)
            if (o.clip == c) s = o;
        s.name = c->name;
        s.clip = c;
        s.bound = bound_.size();
        bound_.push_back(bindings_->bind(c));
        states_.push_back(std::move(s));
    }
}

const std::vector<AnimationState>& Animation::states() {
    ready();
    return states_;
}

// The pointer is good only until the clip list changes and the states are rebuilt.
AnimationState* Animation::state(const std::string& name) {
    ready();
    for (auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

void Animation::addClip(std::shared_ptr<AnimationClip> c, const std::string& name) {
    if (!c) return;
    if (c->name != name) {
        // Renames a copy, so other holders of the clip keep its name. Being a new pointer, the
        // copy starts with a fresh state.
        auto renamed = std::make_shared<AnimationClip>(*c);
        renamed->name = name;
        c = std::move(renamed);
    }
    // Drops clips of the same name before adding, or the new one would be removed too. Binding
    // waits for the next ready().
    std::erase_if(clips, [&](const std::shared_ptr<AnimationClip>& o) { return o && o->name == name; });
    clips.push_back(std::move(c));
}

bool Animation::play(const std::string& name) {
    AnimationState* s = state(name);
    if (!s) {
        spdlog::warn("Animation on '{}': no clip '{}'", gameObject() ? gameObject()->name : "", name);
        return false;
    }
    for (auto& other : states_)
        if (&other != s && other.enabled) {
            other.enabled = false;
            other.time = 0;
        }
    // A clip already playing continues from its current time instead of restarting.
    if (!s->enabled) {
        s->enabled = true;
        s->time = 0;
        s->atStart = true;
    }
    // Shows the new pose at once, without waiting for the next update().
    writePose();
    return true;
}

bool Animation::play() {
    if (!clip.empty()) return play(clip);
    ready();
    return !states_.empty() && play(states_.front().name);
}

// Only resets the states. No pose is written, so the object stays as last posed.
void Animation::stop() {
    ready();
    for (auto& s : states_) {
        s.enabled = false;
        s.time = 0;
    }
}

void Animation::stop(const std::string& name) {
    if (AnimationState* s = state(name)) {
        s->enabled = false;
        s->time = 0;
    }
}

// Neither starts the clip nor writes a pose; a playing clip shows the change at the next update().
void Animation::rewind(const std::string& name) {
    if (AnimationState* s = state(name)) {
        s->time = 0;
        s->atStart = true;
    }
}

bool Animation::isPlaying(const std::string& name) const {
    for (auto& s : states_)
        if (s.name == name) return s.enabled;
    return false;
}

bool Animation::isPlaying() const {
    for (auto& s : states_)
        if (s.enabled) return true;
    return false;
}

void Animation::start() {
    // A clip started before this call is not replaced by the default one.
    if (playAutomatically && !isPlaying()) play();
}

void Animation::update() {
    ready();
    const double dt = Time::deltaTime();
    bool any = false;
    for (auto& s : states_) {
        if (!s.enabled) continue;
        any = true;
        const double before = s.time;
        s.time += dt * s.speed;
        const AnimationClip& c = *s.clip;
        const bool ends = !c.loops(s.wrapMode) && s.wrapMode == WrapMode::Once && s.time >= c.length;
        if (!c.events.empty()) {
            due_.clear();
            // A Once clip reports events only up to its length: at length 1, going from 0.9 to 1.1
            // covers 0.9 to 1. The max keeps the range from running backwards when the time was
            // already past the end.
            c.eventsCrossed(before, ends ? std::max<double>(c.length, before) : s.time, s.atStart, s.wrapMode, due_);
            s.atStart = false;
            bound_[s.bound].fire(due_);
        }
        s.atStart = false;
    }
    // With nothing playing, the object is left alone, so values set by other code survive.
    if (!any) return;
    writePose();
    // A state playing Once ends after its last frame was written.
    for (auto& s : states_)
        if (s.enabled && s.wrapMode == WrapMode::Once && s.time >= s.length() && s.speed >= 0) {
            s.enabled = false;
            s.time = 0;
        }
}

void Animation::writePose() {
    if (!bindings_) return;
    pose_.reset(bindings_->size());
    for (auto& s : states_)
        if (s.enabled) bound_[s.bound].sample(s.clip->localTime(s.time, s.wrapMode), pose_, 1);
    bindings_->apply(pose_);
}

}  // namespace eng
