/*
 * Lets a trigger claim drag or press events as whole groups, once one event of the group has a
 * binding or listener.
 */
#include "engine/ui/EventTrigger.h"

namespace eng {

namespace {
bool used(const ControlEvent<>& e) { return !e.bindings().empty() || e.listenerCount() > 0; }
}  // namespace

bool EventTrigger::wantsPointerEvents(PointerEventGroup group) const {
    if (group == PointerEventGroup::Drag) return used(beginDrag) || used(endDrag);
    return used(pointerDown) || used(pointerUp) || used(pointerClick);
}

}  // namespace eng
