/*
 * Keeps the object tree, in which parents own children through shared pointers and children point
 * back with raw ones; world placement and activity are computed by walking up it. Changes to the
 * parent, the active flag or the components alter the data first and then tell the scene, provided
 * the object hangs under the scene's hidden root. The build variants link without telling it.
 */
#include "engine/GameObject.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Reflection.h"
#include "engine/Scene.h"

namespace eng {

GameObject::GameObject(std::string n, Scene* scene) : name(std::move(n)), scene_(scene) {}
GameObject::~GameObject() = default;

bool GameObject::isInScene() const {
    const GameObject* root = scene_->hiddenRoot();
    for (const GameObject* o = this; o; o = o->parent_)
        if (o == root) return true;
    return false;
}

// Top objects do have the hidden root as parent_; hiding it here keeps it out of path() and
// worldMatrix().
GameObject* GameObject::parent() const { return (parent_ && !parent_->isSceneRoot_) ? parent_ : nullptr; }

GameObject* GameObject::find(const std::string& path) const {
    const GameObject* cur = this;
    std::size_t start = 0;
    // Each pass matches one name among direct children. For "Panel/Button" the slash is at 5, so
    // "Panel" is matched first, then "Button" from 6. With duplicate names the first live child is
    // taken, without backtracking.
    while (cur && start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const GameObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (!ch->isDestroyed() && ch->name == part) {
                next = ch.get();
                break;
            }
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

std::string GameObject::path() const {
    std::string p = name;
    for (const GameObject* o = parent(); o; o = o->parent()) p = o->name + "/" + p;
    return p;
}

bool GameObject::isAncestorOf(const GameObject* other) const {
    for (const GameObject* o = other ? other->parent_ : nullptr; o; o = o->parent_)
        if (o == this) return true;
    return false;
}

Affine2D GameObject::worldMatrix() const {
    Affine2D m = transform.localMatrix();
    // The parent's matrix goes on the left, so the local transform applies first.
    for (const GameObject* o = parent(); o; o = o->parent()) m = o->transform.localMatrix() * m;
    return m;
}

void GameObject::setWorldPosition(Vec3 p) {
    const Affine2D parentWorld = parent() ? parent()->worldMatrix() : Affine2D{};
    transform.localPosition = parentWorld.inverse().apply(p);
}

void GameObject::setParent(GameObject* newParent, bool keepWorldPlacement) {
    if (isSceneRoot_) throw std::logic_error("the scene root has no parent");
    GameObject* target = newParent ? newParent : scene_->hiddenRoot();
    if (target == this || isAncestorOf(target)) throw std::logic_error("an object cannot become its own descendant");
    if (target == parent_) return;

    // All three depend on parent_, so they are read before the object is relinked.
    const Affine2D world = worldMatrix();
    const bool wasActive = activeInHierarchy();
    const bool wasAttached = isInScene();

    // Keeps the object alive: erasing it from the old parent's list may drop the last other
    // reference.
    std::shared_ptr<GameObject> self = std::static_pointer_cast<GameObject>(shared_from_this());
    if (parent_) std::erase(parent_->children_, self);
    parent_ = target;
    target->children_.push_back(self);

    if (keepWorldPlacement) {
        const Affine2D parentWorld = parent() ? parent()->worldMatrix() : Affine2D{};
        const Affine2D local = parentWorld.inverse() * world;
        transform.localPosition = {local.tx, local.ty, local.tz};
        transform.localRotation = local.rotationDeg();
        const Vec3 s = local.scale();
        // The z scale is carried over, not derived from the matrix.
        transform.localScale = {s.x, s.y, transform.localScale.z};
    }
    // The scene hears of a move only if activity flips, as when an active object goes under an
    // inactive parent.
    if (wasAttached) {
        const bool nowActive = activeInHierarchy();
        if (wasActive && !nowActive) scene_->deactivated(*this);
        if (!wasActive && nowActive) scene_->activated(*this);
    }
}

std::size_t GameObject::siblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return i;
    return 0;
}

void GameObject::setSiblingIndex(std::size_t index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    const std::size_t from = siblingIndex();
    auto self = sib[from];
    sib.erase(sib.begin() + static_cast<std::ptrdiff_t>(from));
    // The index counts positions after removal: moving A to 1 in A, B, C gives B, A, C. Larger
    // values clamp to the end, which setAsLastSibling() relies on by passing the largest size_t.
    index = std::min(index, sib.size());
    sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(index), self);
}

void GameObject::setAsLastSibling() { setSiblingIndex(static_cast<std::size_t>(-1)); }
void GameObject::setAsFirstSibling() { setSiblingIndex(0); }

bool GameObject::activeInHierarchy() const {
    // Walks parent_ rather than parent(), so the hidden root's own flag counts too.
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return !isDestroyed();
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    const bool attached = isInScene();
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    const bool now = activeInHierarchy();
    // Under an inactive parent the flag changes but the effective state does not, so the scene is
    // not told.
    if (!attached || was == now) return;
    if (now)
        scene_->activated(*this);
    else
        scene_->deactivated(*this);
}

Component* GameObject::addComponent(const TypeInfo& type) {
    if (!type.create) throw std::logic_error("component type '" + type.name + "' cannot be created");
    auto c = type.create();
    Component* raw = c.get();
    attachComponent(std::move(c));
    return raw;
}

Component* GameObject::getComponent(const TypeInfo& type) const {
    for (auto& c : components_)
        if (&c->typeInfo() == &type && !c->isDestroyed()) return c.get();
    return nullptr;
}

void GameObject::setParentForBuild(GameObject* p) {
    parent_ = p;
    p->children_.push_back(std::static_pointer_cast<GameObject>(shared_from_this()));
}

Component* GameObject::attachForBuild(std::shared_ptr<Component> c) {
    c->gameObject_ = this;
    components_.push_back(c);
    return c.get();
}

void GameObject::attachComponent(std::shared_ptr<Component> c) {
    c->gameObject_ = this;
    components_.push_back(c);
    // gameObject_ is set by now, which the component needs to reach its scene. In a tree outside
    // the scene nothing is announced here.
    if (isInScene()) scene_->componentAttached(*c);
}

}  // namespace eng
