#pragma once
// A component: behaviour attached to a scene object, with the lifecycle the scene drives:
// Awake (first time its object is active), OnEnable, Start (before its first Update, in the frame
// after it was created or enabled), Update, LateUpdate, OnDisable, OnDestroy.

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
    RoutineHandle StartCoroutine(Routine routine, std::string name = {});
    void StopCoroutine(RoutineHandle& handle) { handle.stop(); }
    void StopAllCoroutines();

    template <class T>
    T* GetComponent() const;

    // The lifecycle, overridden by subclasses.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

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
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not
    bool started_ = false;
    bool startPending_ = false;
    std::uint64_t startAfterFrame_ = 0;
    std::vector<std::weak_ptr<RoutineState>> routines_;
};

}  // namespace eng
