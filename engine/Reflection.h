#pragma once
// Reflection: each component type declares, once, its serialisable fields and the methods that
// controls may call. Scene files set fields by name and bind control events by method name;
// saving writes each field back in the form it is read from (every codec's write is the inverse
// of its read); cloning copies the declared fields and points references inside the copied tree
// at the copy.
//
//   class Spinner : public eng::Component {
//       GLIMMORA_COMPONENT(Spinner)
//   public:
//       float speed = 1;
//       eng::Ref<eng::GameObject> target;
//       void reset();
//       static void reflect(eng::TypeBuilder<Spinner>& t) {
//           t.field("speed", &Spinner::speed).field("target", &Spinner::target).method("reset", &Spinner::reset);
//       }
//   };
//   eng::TypeRegistry::global().add<Spinner>();

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Subscription.h"

namespace eng {

// An argument of a bindable method: none, or one plain value.
using Value = std::variant<std::monostate, bool, int, float, std::string>;

// A scene-file error: the file, the place inside it (a JSON pointer) and what is wrong.
class SceneFileError : public std::runtime_error {
public:
    SceneFileError(const std::string& file, const std::string& where, const std::string& what)
        : std::runtime_error(file + ": " + (where.empty() ? "" : where + ": ") + what) {}
};

// Thrown by field readers; the loader adds the file and place.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON that field writers produce: keys keep the order they are written in.
using OrderedJson = nlohmann::ordered_json;

// Resolves "path inside the file" references while a file loads (absolute from the file's top
// objects, or relative to the object that holds the field).
class ReferenceResolver {
public:
    virtual ~ReferenceResolver() = default;
    virtual GameObject* resolveObject(const std::string& path) = 0;
};

// Spells references while a file is saved: the path of `target` as the file being written
// would resolve it from the object that holds the field; nullopt when the target lies outside
// that file (the writer leaves such a reference out).
class ReferenceWriter {
public:
    virtual ~ReferenceWriter() = default;
    virtual std::optional<std::string> pathOf(const GameObject& target) = 0;
};

// Maps originals to copies while cloning; anything outside the copied tree maps to itself.
class CloneMap {
public:
    std::map<const Object*, std::shared_ptr<Object>> copies;
    template <class T>
    Ref<T> remap(const Ref<T>& r) const {
        T* p = r.get();
        if (!p) return r;
        auto it = copies.find(static_cast<const Object*>(p));
        if (it == copies.end()) return r;
        return Ref<T>(std::dynamic_pointer_cast<T>(it->second));
    }
};

struct MethodInfo {
    enum class Param { None, Bool, Int, Float, String };
    std::string typeName;  // the type that declares it: bindings are written "typeName.name"
    std::string name;
    Param param = Param::None;
    std::function<void(Component&, const Value&)> invoke;
};

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const nlohmann::json&, ReferenceResolver&)> read;
    std::function<OrderedJson(const Component&, ReferenceWriter&)> write;
    std::function<void(Component& dst, const Component& src, const CloneMap&)> copy;
};

struct TypeInfo {
    std::string name;
    std::function<std::shared_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    const FieldInfo* field(const std::string& n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    const MethodInfo* method(const std::string& n) const {
        for (auto& m : methods)
            if (m.name == n) return &m;
        return nullptr;
    }
};

class TypeRegistry {
public:
    static TypeRegistry& global();
    template <class T>
    void add() {
        const TypeInfo& t = T::staticType();
        types_[t.name] = &t;
    }
    const TypeInfo* find(const std::string& name) const {
        auto it = types_.find(name);
        return it == types_.end() ? nullptr : it->second;
    }

private:
    std::map<std::string, const TypeInfo*> types_;
};

// A control event (a click, a value change) that calls the methods bound in the scene file,
// then the listeners added by code. Arg is void or the value the control reports.
template <class... Arg>
class ControlEvent {
    static_assert(sizeof...(Arg) <= 1, "a control event carries at most one value");

public:
    struct Binding {
        Ref<Component> target;
        const MethodInfo* method = nullptr;
        Value staticArg;  // used when set; otherwise the event's own value
    };

    void invoke(Arg... arg) {
        auto bindings = bindings_;
        for (auto& b : bindings) {
            Component* c = b.target.get();
            if (!c || !b.method) continue;
            if (!std::holds_alternative<std::monostate>(b.staticArg) || sizeof...(Arg) == 0)
                b.method->invoke(*c, b.staticArg);
            else
                b.method->invoke(*c, Value(arg...));
        }
        listeners_.raise(arg...);
    }
    // Code's listeners: registered while the returned subscription is held.
    [[nodiscard]] Subscription addListener(std::function<void(Arg...)> fn) { return listeners_.add(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    void bind(Binding b) { bindings_.push_back(std::move(b)); }
    const std::vector<Binding>& bindings() const { return bindings_; }
    std::size_t listenerCount() const { return listeners_.size(); }

    // Scene-file form: [{"target": "Path/To/Object", "method": "Type.method", "arg": value?}]
    void readBindings(const nlohmann::json& j, ReferenceResolver& r);
    OrderedJson writeBindings(ReferenceWriter& w) const;
    void copyBindings(const ControlEvent& src, const CloneMap& map) {
        bindings_.clear();
        for (auto b : src.bindings_) {
            b.target = map.remap(b.target);
            bindings_.push_back(std::move(b));
        }
    }

private:
    std::vector<Binding> bindings_;
    ListenerList<Arg...> listeners_;
};

namespace detail {
void readEventBinding(const nlohmann::json& j, ReferenceResolver& r, Ref<Component>& target, const MethodInfo*& method,
                      Value& staticArg);
// Nothing (a binding whose target is gone or outside the file is left out) or the binding.
std::optional<OrderedJson> writeEventBinding(const Component* target, const MethodInfo* method, const Value& staticArg,
                                             ReferenceWriter& w);
}  // namespace detail

template <class... Arg>
OrderedJson ControlEvent<Arg...>::writeBindings(ReferenceWriter& w) const {
    OrderedJson out = OrderedJson::array();
    for (auto& b : bindings_)
        if (auto j = detail::writeEventBinding(b.target.get(), b.method, b.staticArg, w)) out.push_back(std::move(*j));
    return out;
}

template <class... Arg>
void ControlEvent<Arg...>::readBindings(const nlohmann::json& j, ReferenceResolver& r) {
    if (!j.is_array()) throw FieldError("expected an array of bindings");
    bindings_.clear();
    for (auto& item : j) {
        Binding b;
        detail::readEventBinding(item, r, b.target, b.method, b.staticArg);
        bindings_.push_back(std::move(b));
    }
}

// A float as the shortest number that reads back to the same float: whole values as integers
// (1, not 1.0), others as few digits as they need (0.1, not 0.10000000149011612).
OrderedJson writeFloat(float v);

// How one field type reads from a scene file, writes back to one, and copies into a clone.
template <class T, class = void>
struct FieldCodec;

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    static void read(T& out, const nlohmann::json& j, ReferenceResolver&) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!j.is_boolean()) throw FieldError("expected true or false");
            out = j.get<bool>();
        } else if constexpr (std::is_enum_v<T>) {
            if (!j.is_number_integer()) throw FieldError("expected an integer");
            out = static_cast<T>(j.get<long long>());
        } else {
            if (!j.is_number()) throw FieldError("expected a number");
            if constexpr (std::is_integral_v<T>)
                if (!j.is_number_integer()) throw FieldError("expected an integer");
            out = j.get<T>();
        }
    }
    static OrderedJson write(const T& v, ReferenceWriter&) {
        if constexpr (std::is_same_v<T, bool>)
            return v;
        else if constexpr (std::is_enum_v<T>)
            return static_cast<long long>(v);
        else if constexpr (std::is_floating_point_v<T>)
            return writeFloat(static_cast<float>(v));
        else
            return v;
    }
    static void copy(T& dst, const T& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldCodec<std::string> {
    static void read(std::string& out, const nlohmann::json& j, ReferenceResolver&) {
        if (!j.is_string()) throw FieldError("expected a string");
        out = j.get<std::string>();
    }
    static OrderedJson write(const std::string& v, ReferenceWriter&) { return v; }
    static void copy(std::string& dst, const std::string& src, const CloneMap&) { dst = src; }
};

float readFloatAt(const nlohmann::json& j, std::size_t i, std::size_t count);

template <>
struct FieldCodec<Vec2> {
    static void read(Vec2& out, const nlohmann::json& j, ReferenceResolver&) {
        out = {readFloatAt(j, 0, 2), readFloatAt(j, 1, 2)};
    }
    static OrderedJson write(const Vec2& v, ReferenceWriter&) { return {writeFloat(v.x), writeFloat(v.y)}; }
    static void copy(Vec2& dst, const Vec2& src, const CloneMap&) { dst = src; }
};
template <>
struct FieldCodec<Vec3> {
    static void read(Vec3& out, const nlohmann::json& j, ReferenceResolver&) {
        out = {readFloatAt(j, 0, 3), readFloatAt(j, 1, 3), readFloatAt(j, 2, 3)};
    }
    static OrderedJson write(const Vec3& v, ReferenceWriter&) {
        return {writeFloat(v.x), writeFloat(v.y), writeFloat(v.z)};
    }
    static void copy(Vec3& dst, const Vec3& src, const CloneMap&) { dst = src; }
};
template <>
struct FieldCodec<Color> {
    // [r, g, b] or [r, g, b, a], each 0..1
    static void read(Color& out, const nlohmann::json& j, ReferenceResolver&) {
        if (!j.is_array() || (j.size() != 3 && j.size() != 4)) throw FieldError("expected [r, g, b] or [r, g, b, a]");
        out = {readFloatAt(j, 0, j.size()), readFloatAt(j, 1, j.size()), readFloatAt(j, 2, j.size()),
               j.size() == 4 ? readFloatAt(j, 3, 4) : 1.0f};
    }
    // Always all four channels.
    static OrderedJson write(const Color& c, ReferenceWriter&) {
        return {writeFloat(c.r), writeFloat(c.g), writeFloat(c.b), writeFloat(c.a)};
    }
    static void copy(Color& dst, const Color& src, const CloneMap&) { dst = src; }
};

// {"ref": "Path/In/File"} or null.
GameObject* readObjectReference(const nlohmann::json& j, ReferenceResolver& r);
OrderedJson writeObjectReference(const GameObject* target, ReferenceWriter& w);

template <class T>
struct FieldCodec<Ref<T>> {
    static void read(Ref<T>& out, const nlohmann::json& j, ReferenceResolver& r) {
        GameObject* obj = readObjectReference(j, r);
        if (!obj) {
            out.reset();
            return;
        }
        if constexpr (std::is_same_v<T, GameObject>) {
            out = Ref<GameObject>(obj);
        } else {
            T* c = obj->getComponent<T>();
            if (!c)
                throw FieldError("object '" + j.at("ref").get<std::string>() +
                                 "' has no component of the field's type");
            out = Ref<T>(c);
        }
    }
    // A component is written as the path of its object (the reader takes that object's first
    // component of the field's type).
    static OrderedJson write(const Ref<T>& v, ReferenceWriter& w) {
        const T* p = v.get();
        if constexpr (std::is_same_v<T, GameObject>)
            return writeObjectReference(p, w);
        else
            return writeObjectReference(p ? p->gameObject() : nullptr, w);
    }
    static void copy(Ref<T>& dst, const Ref<T>& src, const CloneMap& m) { dst = m.remap(src); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void read(std::vector<T>& out, const nlohmann::json& j, ReferenceResolver& r) {
        if (!j.is_array()) throw FieldError("expected an array");
        std::vector<T> items(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                FieldCodec<T>::read(items[i], j[i], r);
            } catch (const FieldError& e) {
                throw FieldError("item " + std::to_string(i) + ": " + e.what());
            }
        }
        out = std::move(items);
    }
    static OrderedJson write(const std::vector<T>& v, ReferenceWriter& w) {
        OrderedJson out = OrderedJson::array();
        for (auto& item : v) out.push_back(FieldCodec<T>::write(item, w));
        return out;
    }
    static void copy(std::vector<T>& dst, const std::vector<T>& src, const CloneMap& m) {
        dst.clear();
        dst.reserve(src.size());
        for (auto& s : src) {
            T d{};
            FieldCodec<T>::copy(d, s, m);
            dst.push_back(std::move(d));
        }
    }
};

template <class... A>
struct FieldCodec<ControlEvent<A...>> {
    static void read(ControlEvent<A...>& out, const nlohmann::json& j, ReferenceResolver& r) { out.readBindings(j, r); }
    static OrderedJson write(const ControlEvent<A...>& v, ReferenceWriter& w) { return v.writeBindings(w); }
    static void copy(ControlEvent<A...>& dst, const ControlEvent<A...>& src, const CloneMap& m) {
        dst.copyBindings(src, m);
    }
};

namespace detail {
template <class A>
constexpr MethodInfo::Param paramOf() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, bool>)
        return MethodInfo::Param::Bool;
    else if constexpr (std::is_same_v<D, int>)
        return MethodInfo::Param::Int;
    else if constexpr (std::is_same_v<D, float>)
        return MethodInfo::Param::Float;
    else if constexpr (std::is_same_v<D, std::string>)
        return MethodInfo::Param::String;
    else
        static_assert(sizeof(A) == 0, "bindable methods take nothing, bool, int, float or std::string");
}
// By value, so that a method taking `const std::string&` binds to a live copy.
template <class A>
std::remove_cvref_t<A> valueAs(const Value& v) {
    using D = std::remove_cvref_t<A>;
    if (auto* p = std::get_if<D>(&v)) return *p;
    if constexpr (std::is_same_v<D, float>) {
        if (auto* i = std::get_if<int>(&v)) return static_cast<float>(*i);
    }
    return D{};
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class F>
    TypeBuilder& field(const std::string& name, F T::*member) {
        info_.fields.push_back(FieldInfo{name,
                                         [member](Component& c, const nlohmann::json& j, ReferenceResolver& r) {
                                             FieldCodec<F>::read(static_cast<T&>(c).*member, j, r);
                                         },
                                         [member](const Component& c, ReferenceWriter& w) {
                                             return FieldCodec<F>::write(static_cast<const T&>(c).*member, w);
                                         },
                                         [member](Component& dst, const Component& src, const CloneMap& m) {
                                             FieldCodec<F>::copy(static_cast<T&>(dst).*member,
                                                                 static_cast<const T&>(src).*member, m);
                                         }});
        return *this;
    }
    // A field that the component inherits from a plain base class of its own (a group of fields
    // that a part of the component shares with others).
    template <class F, class Base>
    requires(std::is_base_of_v<Base, T> && !std::is_same_v<Base, T>) TypeBuilder& field(const std::string& name,
                                                                                        F Base::*member) {
        return field(name, static_cast<F T::*>(member));
    }

    TypeBuilder& method(const std::string& name, void (T::*fn)()) {
        info_.methods.push_back(MethodInfo{info_.name, name, MethodInfo::Param::None,
                                           [fn](Component& c, const Value&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    template <class A>
    TypeBuilder& method(const std::string& name, void (T::*fn)(A)) {
        info_.methods.push_back(MethodInfo{info_.name, name, detail::paramOf<A>(), [fn](Component& c, const Value& v) {
                                               (static_cast<T&>(c).*fn)(detail::valueAs<A>(v));
                                           }});
        return *this;
    }

private:
    TypeInfo& info_;
};

template <class T>
TypeInfo buildTypeInfo(const char* name) {
    TypeInfo info;
    info.name = name;
    if constexpr (!std::is_abstract_v<T>) info.create = [] { return std::make_shared<T>(); };
    TypeBuilder<T> builder(info);
    T::reflect(builder);
    return info;
}

}  // namespace eng

// Declares a component type's reflection entry; the class provides static reflect(TypeBuilder&).
#define GLIMMORA_COMPONENT(Type)                                               \
public:                                                                        \
    static const ::eng::TypeInfo& staticType() {                               \
        static const ::eng::TypeInfo info = ::eng::buildTypeInfo<Type>(#Type); \
        return info;                                                           \
    }                                                                          \
    const ::eng::TypeInfo& typeInfo() const override { return staticType(); }  \
                                                                               \
private:
