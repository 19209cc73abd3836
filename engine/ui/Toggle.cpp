/*
 * Keeps toggles and their group in step. A click or a setter goes through set(), which checks the
 * group's rule on switching off, stores isOn and then has the group switch the others off. The
 * group knows the toggles that registered with it, and when one goes on it writes isOn of the
 * others directly, without going back through set().
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

namespace eng {

void Toggle::set(bool on, bool notify) {
    if (isOn == on) return;
    ToggleGroup* g = group.get();
    // The group's rules apply only while both it and this toggle are active; otherwise the value
    // is simply stored.
    const bool grouped = g && g->isActiveAndEnabled() && isActiveAndEnabled();
    if (grouped && !on && !g->allowSwitchOff) {
        // The last toggle on in a group that needs one stays on.
        bool another = false;
        for (Toggle* t : g->activeToggles()) another = another || t != this;
        if (!another) return;
    }
    isOn = on;
    // The others go first: with A on and B clicked, A's event reports false before B's reports
    // true.
    if (grouped && isOn) g->notifyToggleOn(*this, notify);
    updateGraphic();
    if (notify) onValueChanged.invoke(isOn);
}

void Toggle::updateGraphic() {
    if (GameObject* g = graphic.get()) g->setActive(isOn);
}

void Toggle::setGroup(ToggleGroup* g) {
    if (ToggleGroup* old = group.get(); old && old != g) old->unregisterToggle(*this);
    group = Ref<ToggleGroup>(g);
    if (!g || !isActiveAndEnabled()) return;
    g->registerToggle(*this);
    if (isOn && g->isActiveAndEnabled()) g->notifyToggleOn(*this);
}

void Toggle::onEnable() {
    if (ToggleGroup* g = group.get()) {
        g->registerToggle(*this);
        if (isOn && g->isActiveAndEnabled()) g->notifyToggleOn(*this);
    }
    updateGraphic();
}

// isOn stays as it is, so a toggle that is on when enabled again switches off the others in an
// active group.
void Toggle::onDisable() {
    Selectable::onDisable();
    if (ToggleGroup* g = group.get()) g->unregisterToggle(*this);
}

void Toggle::onDestroy() { onDisable(); }

bool ToggleGroup::anyTogglesOn() const { return !activeToggles().empty(); }

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (auto& r : toggles_)
        if (Toggle* t = r.get()) out.push_back(t);
    return out;
}

std::vector<Toggle*> ToggleGroup::activeToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles())
        if (t->isOn) out.push_back(t);
    return out;
}

void ToggleGroup::setAllTogglesOff(bool notify) {
    const bool keep = allowSwitchOff;
    // Lifted for the loop, since set() would otherwise refuse to switch off the last one.
    allowSwitchOff = true;
    for (Toggle* t : toggles()) t->set(false, notify);
    allowSwitchOff = keep;
}

void ToggleGroup::registerToggle(Toggle& t) {
    for (auto& r : toggles_)
        if (r.get() == &t) return;
    std::erase_if(toggles_, [](const Ref<Toggle>& r) { return !r; });
    toggles_.push_back(Ref<Toggle>(&t));
}

void ToggleGroup::unregisterToggle(Toggle& t) {
    std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return !r || r.get() == &t; });
}

void ToggleGroup::notifyToggleOn(Toggle& on, bool notify) {
    for (Toggle* t : toggles()) {
        if (t == &on || !t->isOn) continue;
        // Switching others off is always allowed: one stays on (on itself).
        t->isOn = false;
        t->updateGraphic();
        if (notify) t->onValueChanged.invoke(false);
    }
}

void ToggleGroup::ensureValidState() {
    auto all = toggles();
    if (!allowSwitchOff && !anyTogglesOn() && !all.empty()) {
        all.front()->isOn = true;
        all.front()->updateGraphic();
        all.front()->onValueChanged.invoke(true);
        notifyToggleOn(*all.front());
    }
    // Read again after the step above. The order is that of registration: with A off and B and C
    // on, B stays on and C goes off.
    auto on = activeToggles();
    if (on.size() > 1)
        for (std::size_t i = 1; i < on.size(); ++i) {
            on[i]->isOn = false;
            on[i]->updateGraphic();
            on[i]->onValueChanged.invoke(false);
        }
}

}  // namespace eng
