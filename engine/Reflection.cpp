/*
 * The non-template half of reflection: the type registry, and the conversions between scene-file
 * JSON and floats, object references and event bindings. Readers check the shape of the JSON
 * before using it and throw FieldError on a mismatch. Paths are left to the resolver when reading
 * and to the reference writer when saving. A binding is resolved in steps, from object to type to
 * component to method, and the method's parameter kind then decides which argument is accepted.
 */
#include "engine/Reflection.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace eng {

TypeRegistry& TypeRegistry::global() {
    // Built on first use, so types can be registered during static initialisation in any order.
    static TypeRegistry registry;
    return registry;
}

// i must be below count: the size check is what guarantees that j[i] exists, since indexing a
// const array is unchecked. A Vec2 field therefore refuses [1, 2, 3] as well as [1].
float readFloatAt(const nlohmann::json& j, std::size_t i, std::size_t count) {
    if (!j.is_array() || j.size() != count)
        throw FieldError("expected an array of " + std::to_string(count) + " numbers");
    if (!j[i].is_number()) throw FieldError("expected an array of " + std::to_string(count) + " numbers");
    return j[i].get<float>();
}

OrderedJson writeFloat(float v) {
    if (!std::isfinite(v)) throw FieldError("a number that is not finite has no scene-file form");
    // The bound keeps the cast well inside the range of long long. Negative zero also comes this
    // way and is written as 0.
    if (v == std::trunc(v) && std::fabs(v) < 1e15f) return static_cast<long long>(v);
    char buf[32];
    // JSON numbers are stored as doubles, so widening 0.1f directly would print its float error.
    // Going through the shortest text "0.1" gives the double that prints as 0.1. to_chars adds no
    // terminator, hence the string built from the range.
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::strtod(std::string(buf, end).c_str(), nullptr);
}

OrderedJson writeObjectReference(const GameObject* target, ReferenceWriter& w) {
    if (!target) return nullptr;
    auto path = w.pathOf(*target);
    // A target outside the file is saved as null, the same as an unset reference.
    if (!path) return nullptr;
    return {{"ref", *path}};
}

GameObject* readObjectReference(const nlohmann::json& j, ReferenceResolver& r) {
    if (j.is_null()) return nullptr;
    // contains must come before the lookup, because operator[] on a const object requires the key
    // to exist. The size check refuses extra keys beside "ref".
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string() || j.size() != 1)
        throw FieldError("expected {\"ref\": \"path\"} or null");
    return r.resolveObject(j["ref"].get<std::string>());
}

namespace detail {

void readEventBinding(const nlohmann::json& j, ReferenceResolver& r, Ref<Component>& target, const MethodInfo*& method,
                      Value& staticArg) {
    if (!j.is_object() || !j.contains("target") || !j["target"].is_string() || !j.contains("method") ||
        !j["method"].is_string())
        throw FieldError("a binding needs \"target\" (a path) and \"method\" (\"Type.method\")");
    // Refusing unknown keys turns a misspelt "args" into an error instead of a silently missing
    // argument.
    for (auto& [k, v] : j.items())
        if (k != "target" && k != "method" && k != "arg") throw FieldError("unknown key '" + k + "' of a binding");
    GameObject* obj = r.resolveObject(j["target"].get<std::string>());
    const std::string full = j["method"].get<std::string>();
    // Splits at the last dot, so "a.B.run" means type "a.B" and method "run".
    const std::size_t dot = full.rfind('.');
    if (dot == std::string::npos) throw FieldError("method '" + full + "' must be written \"Type.method\"");
    const std::string typeName = full.substr(0, dot), methodName = full.substr(dot + 1);
    const TypeInfo* type = TypeRegistry::global().find(typeName);
    if (!type) throw FieldError("unknown component type '" + typeName + "' in binding");
    Component* c = obj->getComponent(*type);
    if (!c) throw FieldError("object '" + j["target"].get<std::string>() + "' has no " + typeName);
    // The binding keeps this pointer into the type's methods vector, so that vector must not
    // change once bindings exist.
    method = type->method(methodName);
    if (!method) throw FieldError(typeName + " has no bindable method '" + methodName + "'");
    target = Ref<Component>(c);
    // Unset means that the event's own value is passed on. An argument error below leaves target
    // and method already filled in; readBindings discards its local Binding in that case.
    staticArg = std::monostate{};
    if (!j.contains("arg")) return;
    const auto& a = j["arg"];
    using P = MethodInfo::Param;
    switch (method->param) {
    case P::None: throw FieldError(full + " takes no argument");
    case P::Bool:
        if (!a.is_boolean()) throw FieldError(full + " takes true or false");
        staticArg = a.get<bool>();
        break;
    case P::Int:
        // Strict on purpose of type: 2.0 is refused here, while a Float parameter accepts both 2
        // and 2.5.
        if (!a.is_number_integer()) throw FieldError(full + " takes an integer");
        staticArg = a.get<int>();
        break;
    case P::Float:
        if (!a.is_number()) throw FieldError(full + " takes a number");
        staticArg = a.get<float>();
        break;
    case P::String:
        if (!a.is_string()) throw FieldError(full + " takes a string");
        staticArg = a.get<std::string>();
        break;
    }
}

std::optional<OrderedJson> writeEventBinding(const Component* target, const MethodInfo* method, const Value& staticArg,
                                             ReferenceWriter& w) {
    if (!target || !method || !target->gameObject()) return std::nullopt;
    auto path = w.pathOf(*target->gameObject());
    if (!path) return std::nullopt;
    // Uses the declaring type's name, the form that readEventBinding splits again.
    OrderedJson j{{"target", *path}, {"method", method->typeName + "." + method->name}};
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // A float 2 is written as the integer 2 and still reads back as a float, because the
            // parameter kind decides. An unset argument writes no "arg" key.
            if constexpr (std::is_same_v<V, float>)
                j["arg"] = writeFloat(v);
            else if constexpr (!std::is_same_v<V, std::monostate>)
                j["arg"] = v;
        },
        staticArg);
    return j;
}

}  // namespace detail
}  // namespace eng
