#pragma once
// The scene: owns every object, runs the lifecycle and the routines in the frame's phases, and
// destroys objects (at the end of the frame, or at once).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"

namespace eng {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // A new empty object, active, under parent (nullptr: the top of the scene).
    GameObject* createObject(const std::string& name, GameObject* parent = nullptr);
    // A copy of the object tree under parent; references inside the tree point into the copy.
    GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);
    // Takes objects built outside the scene (a loaded file) and brings them to life.
    void adopt(const std::vector<std::shared_ptr<GameObject>>& roots, GameObject* parent = nullptr);

    // Destroyed at the end of the frame.
    void destroy(GameObject* obj);
    void destroy(Component* c);
    // Destroyed now.
    void destroyImmediate(GameObject* obj);
    void destroyImmediate(Component* c);
    // Destroys everything (scene unload).
    void clear();

    std::vector<GameObject*> roots() const;
    // An object by path from the top ("Canvas/Home/Search"), or nullptr.
    GameObject* find(const std::string& path) const;
    template <class T>
    T* findComponent(bool includeInactive = true) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get());
                t && !c->isDestroyed() && (includeInactive || c->isActiveAndEnabled()))
                return t;
        return nullptr;
    }
    std::size_t objectCount() const;
    std::size_t routineCount() const;

    // Frame phases, in the order the engine calls them.
    void runStarts();
    void runUpdates();
    void resumeRoutines();
    void runLateUpdates();
    void resumeEndOfFrameRoutines();
    void runPendingDestroys();

    // Used by components.
    RoutineHandle startRoutine(Component& owner, Routine routine, std::string name);
    void stopRoutinesOf(Component& c);
    void activated(GameObject& obj);
    void deactivated(GameObject& obj);
    void componentEnabledChanged(Component& c);
    void componentAttached(Component& c);
    GameObject* hiddenRoot() const { return root_.get(); }

private:
    void scheduleStart(Component& c);
    void destroyTree(GameObject& obj);
    void resume(RoutineState& s);
    void compact();

    std::string name_;
    std::shared_ptr<GameObject> root_;
    std::vector<std::shared_ptr<Component>> components_;  // creation order; update order
    std::vector<std::weak_ptr<Component>> pendingStarts_;
    std::vector<std::shared_ptr<RoutineState>> routines_;
    std::vector<std::weak_ptr<GameObject>> pendingObjectDestroys_;
    std::vector<std::weak_ptr<Component>> pendingComponentDestroys_;
    // Reused each frame so that an idle frame allocates nothing.
    std::vector<std::shared_ptr<Component>> scratch_;
    std::vector<std::pair<std::shared_ptr<RoutineState>, std::uint64_t>> ready_;
    bool needsCompact_ = false;
};

}  // namespace eng
