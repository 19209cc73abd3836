/*
 * Passes enable changes and routines on to the scene of the owning object. Without an object there
 * is no scene: the enabled flag is still stored, but nothing is notified or started.
 */
#include "engine/Component.h"

#include <spdlog/spdlog.h>

#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/Scene.h"

namespace eng {

Scene* Component::scene() const { return gameObject_ ? gameObject_->scene() : nullptr; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && !isDestroyed() && gameObject_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (Scene* s = scene()) s->componentEnabledChanged(*this);
}

RoutineHandle Component::startRoutine(Routine routine, std::string name) {
    Scene* s = scene();
    // A non-null scene implies gameObject_ is set, so the last test may dereference it. enabled_
    // is not tested: a disabled component on an active object still starts routines.
    if (!s || isDestroyed() || !gameObject_->activeInHierarchy()) {
        spdlog::error("routine '{}' not started: {} on '{}' is inactive", name, typeInfo().name,
                      gameObject_ ? gameObject_->name : std::string("?"));
        return RoutineHandle{};
    }
    return s->startRoutine(*this, std::move(routine), std::move(name));
}

void Component::stopAllRoutines() {
    if (Scene* s = scene()) s->stopRoutinesOf(*this);
}

}  // namespace eng
