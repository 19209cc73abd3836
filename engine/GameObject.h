#pragma once
// A scene object: a name, a place in the hierarchy, a transform, its components, and whether it
// is active. An object is active in the hierarchy when it and all its parents are active.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace eng {

struct TypeInfo;

struct Transform {
    Vec3 localPosition{};
    float localRotation = 0;  // degrees about z
    Vec3 localScale{1, 1, 1};
    Affine2D localMatrix() const { return Affine2D::compose(localPosition, localRotation, localScale); }
};

class GameObject : public Object {
public:
    explicit GameObject(std::string name, Scene* scene);
    ~GameObject() override;

    std::string name;
    Transform transform;

    Scene* scene() const { return scene_; }
    // Empty for an object at the top of the scene.
    GameObject* parent() const;
    const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    GameObject* child(std::size_t i) const { return children_.at(i).get(); }
    // A descendant by a path of names ("Panel/Button"), or nullptr.
    GameObject* find(const std::string& path) const;
    // The names from the top of the scene down to this object, joined by "/".
    std::string path() const;
    bool isAncestorOf(const GameObject* other) const;
    // Part of the live scene (not a tree still being built by a loader).
    bool isInScene() const;

    // Moves the object under a new parent (nullptr: the top of the scene). With
    // keepWorldPlacement the world position, rotation and scale stay as they were.
    void setParent(GameObject* newParent, bool keepWorldPlacement = true);
    std::size_t siblingIndex() const;
    void setSiblingIndex(std::size_t index);
    void setAsLastSibling();
    void setAsFirstSibling();

    Affine2D worldMatrix() const;
    Vec3 worldPosition() const { return worldMatrix().apply({}); }
    void setWorldPosition(Vec3 p);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    template <class T>
    T* addComponent() {
        auto c = std::make_shared<T>();
        T* raw = c.get();
        attachComponent(std::move(c));
        return raw;
    }
    Component* addComponent(const TypeInfo& type);
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = as<T>(c.get()); t && !c->isDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = as<T>(c.get()); t && !c->isDestroyed()) out.push_back(t);
        return out;
    }
    // The component as a T, or null. A final class is one exact type: its type record settles
    // it at the cost of a call, where a dynamic_cast would compare type names down the class
    // tree (the layout pass asks every object for its rectangle and canvas each frame).
    template <class T>
    static T* as(Component* c) {
        if constexpr (std::is_final_v<T>)
            return &c->typeInfo() == &T::staticType() ? static_cast<T*>(c) : nullptr;
        else
            return dynamic_cast<T*>(c);
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    Component* getComponent(const TypeInfo& type) const;

    // For loaders that build a tree outside the scene; nothing of the lifecycle runs until
    // Scene::adopt takes the tree.
    void setParentForBuild(GameObject* parent);
    Component* attachForBuild(std::shared_ptr<Component> c);
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    friend class SceneFile;
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto* t : getComponents<T>()) out.push_back(t);
        for (auto& ch : children_) ch->collectInChildren<T>(out, includeInactive);
    }
    void attachComponent(std::shared_ptr<Component> c);

    Scene* scene_;
    GameObject* parent_ = nullptr;  // the scene's hidden root for top objects
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool isSceneRoot_ = false;
    bool destroyPending_ = false;
};

template <class T>
T* Component::getComponent() const {
    return gameObject_ ? gameObject_->getComponent<T>() : nullptr;
}

}  // namespace eng
