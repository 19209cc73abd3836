#pragma once
// Base of everything the scene owns (objects and components). The scene holds the only owning
// pointers; everyone else holds Ref<T>, which reads as empty once the object is destroyed.

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace eng {

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    bool isDestroyed() const { return destroyed_; }

protected:
    Object() = default;
    Object(const Object&) : std::enable_shared_from_this<Object>() {}
    Object& operator=(const Object&) { return *this; }

private:
    friend class Scene;
    friend class GameObject;
    bool destroyed_ = false;
};

// A weak reference to a scene object or component. It reads as empty (false, get() == nullptr)
// once the object is destroyed, even while someone still holds it alive for a moment.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : ptr_(p) {}
    // From a raw pointer to a live scene-owned object.
    explicit Ref(T* p) {
        if (p)
            ptr_ = std::static_pointer_cast<T>(
                std::const_pointer_cast<Object>(static_cast<const Object*>(p)->shared_from_this()));
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : ptr_(other.weak()) {}

    T* get() const {
        auto p = ptr_.lock();
        return (p && !p->isDestroyed()) ? p.get() : nullptr;
    }
    std::shared_ptr<T> lock() const {
        auto p = ptr_.lock();
        return (p && !p->isDestroyed()) ? p : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) throw std::logic_error("use of a destroyed or missing object");
        return p;
    }
    T& operator*() const { return *operator->(); }
    void reset() { ptr_.reset(); }
    // Two references are equal when they name the same object (or are both unset).
    bool operator==(const Ref& other) const { return !ptr_.owner_before(other.ptr_) && !other.ptr_.owner_before(ptr_); }
    // True once it named an object that is gone (as opposed to never set).
    bool isMissing() const { return !get() && !isUnset(); }
    bool isUnset() const {
        std::weak_ptr<T> empty;
        return !ptr_.owner_before(empty) && !empty.owner_before(ptr_);
    }
    const std::weak_ptr<T>& weak() const { return ptr_; }

private:
    std::weak_ptr<T> ptr_;
};

template <class T>
Ref<T> refTo(T* p) {
    return Ref<T>(p);
}

}  // namespace eng
