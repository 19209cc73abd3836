#pragma once
// A toggle: a click switches isOn; graphic (the check mark) is shown while on. In a toggle
// group at most one toggle is on: switching one on switches the others off, and without
// allowSwitchOff the last one on cannot be switched off (the click is refused).

#include <vector>

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/Selectable.h"

namespace eng {

class ToggleGroup;

class Toggle : public Selectable, public PointerClickHandler {
    GLIMMORA_COMPONENT(Toggle)
public:
    bool isOn = true;
    Ref<GameObject> graphic;
    Ref<ToggleGroup> group;
    ControlEvent<bool> onValueChanged;

    void setIsOn(bool on) { set(on, true); }
    void setIsOnWithoutNotify(bool on) { set(on, false); }
    void toggle() {
        if (isInteractable()) setIsOn(!isOn);
    }
    // Joins a group (nullptr: leaves it). Joining while on switches the group's others off.
    void setGroup(ToggleGroup* g);

    void onPointerClick(PointerEventData&) override { toggle(); }
    void onEnable() override;
    void onDisable() override;
    void start() override { updateGraphic(); }
    void onDestroy() override;

    static void reflect(TypeBuilder<Toggle>& t) {
        reflectSelectable(t);
        t.field("isOn", &Toggle::isOn)
            .field("graphic", &Toggle::graphic)
            .field("group", &Toggle::group)
            .field("onValueChanged", &Toggle::onValueChanged)
            .method("setIsOn", &Toggle::setIsOn)
            .method("toggle", &Toggle::toggle);
    }

private:
    friend class ToggleGroup;
    void set(bool on, bool notify);
    void updateGraphic();
};

class ToggleGroup : public Component {
    GLIMMORA_COMPONENT(ToggleGroup)
public:
    bool allowSwitchOff = false;

    bool anyTogglesOn() const;
    std::vector<Toggle*> activeToggles() const;
    std::vector<Toggle*> toggles() const;
    void setAllTogglesOff(bool notify = true);

    void registerToggle(Toggle& t);
    void unregisterToggle(Toggle& t);
    // t went on: the others go off.
    void notifyToggleOn(Toggle& t, bool notify = true);
    // Without allowSwitchOff one toggle must be on: the first one if none is; only the first if
    // several are.
    void ensureValidState();

    void start() override { ensureValidState(); }

    static void reflect(TypeBuilder<ToggleGroup>& t) {
        t.field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
            .method("setAllTogglesOff", &ToggleGroup::setAllTogglesOffBound);
    }

private:
    void setAllTogglesOffBound() { setAllTogglesOff(true); }
    std::vector<Ref<Toggle>> toggles_;
};

}  // namespace eng
