#pragma once
// A component: behaviour attached to a scene object, with the lifecycle the scene drives:
// awake (first time its object is active), onEnable, start (before its first update, in the frame
// after it was created or enabled), update, lateUpdate, onDisable, onDestroy.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace eng {

class GameObject;
class Scene;
struct TypeInfo;

class Component : public Object {
public:
    ~Component() override = default;

    GameObject* gameObject() const { return gameObject_; }
    Scene* scene() const;
    virtual const TypeInfo& typeInfo() const = 0;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Runs the routine at once up to its first wait, then from the scene each frame.
    // On an inactive object nothing is started (logged) and the handle reads as done.
    RoutineHandle startRoutine(Routine routine, std::string name = {});
    void stopRoutine(RoutineHandle& handle) { handle.stop(); }
    void stopAllRoutines();

    template <class T>
    T* getComponent() const;

    // The lifecycle, overridden by subclasses.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

protected:
    Component() = default;
    // Copies carry no lifecycle state; clones copy reflected fields explicitly.
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}

private:
    friend class GameObject;
    friend class Scene;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;  // onEnable ran and onDisable has not
    bool started_ = false;
    bool startPending_ = false;
    std::uint64_t startAfterFrame_ = 0;
    std::vector<std::weak_ptr<RoutineState>> routines_;
};

}  // namespace eng
