#pragma once
// A group of settings that reads from a scene file as one JSON object (a particle system's
// "main", "emission", "shape", ... blocks): a struct that lists its fields once,
//
//   struct Emission {
//       bool enabled = true;
//       float rateOverTime = 10;
//       template <class Self, class F> static void fields(Self& s, F&& f) {
//           f("enabled", s.enabled);
//           f("rateOverTime", s.rateOverTime);
//       }
//   };
//
// reads keys by those names (each with its own type's codec; a key left out keeps its default,
// an unknown key is an error), writes every field in that order, and copies field by field.

#include <string>
#include <type_traits>
#include <vector>

#include "engine/Reflection.h"

namespace eng {

namespace detail {
template <class T, class = void>
struct IsFieldGroup : std::false_type {};
struct FieldProbe {
    template <class V>
    void operator()(const char*, V&) const {}
};
template <class T>
struct IsFieldGroup<T, std::void_t<decltype(T::fields(std::declval<T&>(), FieldProbe{}))>> : std::true_type {};
}  // namespace detail

template <class T>
struct FieldCodec<T, std::enable_if_t<detail::IsFieldGroup<T>::value>> {
    static void read(T& out, const nlohmann::json& j, ReferenceResolver& r) {
        if (!j.is_object()) throw FieldError("expected an object");
        T group = out;
        std::size_t known = 0;
        T::fields(group, [&](const char* name, auto& member) {
            auto it = j.find(name);
            if (it == j.end()) return;
            ++known;
            try {
                FieldCodec<std::remove_cvref_t<decltype(member)>>::read(member, *it, r);
            } catch (const FieldError& e) {
                throw FieldError(std::string(name) + ": " + e.what());
            }
        });
        if (known != j.size()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                bool found = false;
                T::fields(group, [&](const char* name, auto&) { found = found || it.key() == name; });
                if (!found) throw FieldError("unknown field '" + it.key() + "'");
            }
        }
        out = std::move(group);
    }
    static OrderedJson write(const T& v, ReferenceWriter& w) {
        OrderedJson out = OrderedJson::object();
        T::fields(v, [&](const char* name, const auto& member) {
            out[name] = FieldCodec<std::remove_cvref_t<decltype(member)>>::write(member, w);
        });
        return out;
    }
    // Field by field with each field's own codec, so that references inside the group point
    // into a cloned tree as the component's own references do.
    static void copy(T& dst, const T& src, const CloneMap& m) {
        std::vector<const void*> from;
        T::fields(src, [&](const char*, const auto& member) { from.push_back(&member); });
        std::size_t i = 0;
        T::fields(dst, [&](const char*, auto& member) {
            using M = std::remove_cvref_t<decltype(member)>;
            FieldCodec<M>::copy(member, *static_cast<const M*>(from[i++]), m);
        });
    }
};

}  // namespace eng
