#pragma once
// How UI values read from and write to scene files: rectangles, enumerations by name, sprites,
// textures and materials. Sprites and textures are written by the name they were looked up by.
//
//   "uvRect": [0, 0, 1, 1]
//   "alignment": "MiddleCenter"            (or its number)
//   "sprite": "round:24"                   (see SpriteLibrary for the names)
//   "texture": "ui/splash.png"             (a file below the resources folder)
//   "material": {"shader": "UI/Default", "floats": {"_Cutoff": 0.5}, "colors": {"_Tint": [1, 0, 0, 1]}}

#include <array>
#include <memory>
#include <string_view>

#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/Material.h"
#include "engine/ui/RectTransform.h"

namespace eng {

template <>
struct FieldCodec<Rect> {
    static void read(Rect& out, const nlohmann::json& j, ReferenceResolver&) {
        out = {readFloatAt(j, 0, 4), readFloatAt(j, 1, 4), readFloatAt(j, 2, 4), readFloatAt(j, 3, 4)};
    }
    static OrderedJson write(const Rect& r, ReferenceWriter&) {
        return {writeFloat(r.x), writeFloat(r.y), writeFloat(r.width), writeFloat(r.height)};
    }
    static void copy(Rect& dst, const Rect& src, const CloneMap&) { dst = src; }
};

// An enumeration whose scene-file form is its name (or its number). Names is an array of the
// enumerators' names in order of their values 0, 1, 2, ...
template <class E, const auto& Names>
struct NamedEnumCodec {
    static void read(E& out, const nlohmann::json& j, ReferenceResolver&) {
        if (j.is_number_integer()) {
            const long long v = j.get<long long>();
            if (v < 0 || v >= static_cast<long long>(std::size(Names))) throw FieldError("value out of range");
            out = static_cast<E>(v);
            return;
        }
        if (!j.is_string()) throw FieldError("expected a name or a number");
        const std::string s = j.get<std::string>();
        for (std::size_t i = 0; i < std::size(Names); ++i)
            if (s == Names[i]) {
                out = static_cast<E>(i);
                return;
            }
        std::string all;
        for (auto* n : Names) all += std::string(all.empty() ? "" : ", ") + n;
        throw FieldError("unknown value '" + s + "' (one of: " + all + ")");
    }
    static OrderedJson write(const E& v, ReferenceWriter&) {
        const auto i = static_cast<std::size_t>(v);
        if (i < std::size(Names)) return Names[i];
        return static_cast<long long>(v);
    }
    static void copy(E& dst, const E& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldCodec<std::shared_ptr<Sprite>> {
    static void read(std::shared_ptr<Sprite>& out, const nlohmann::json& j, ReferenceResolver&);
    static OrderedJson write(const std::shared_ptr<Sprite>& v, ReferenceWriter&);
    static void copy(std::shared_ptr<Sprite>& dst, const std::shared_ptr<Sprite>& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldCodec<std::shared_ptr<Texture2D>> {
    static void read(std::shared_ptr<Texture2D>& out, const nlohmann::json& j, ReferenceResolver&);
    static OrderedJson write(const std::shared_ptr<Texture2D>& v, ReferenceWriter&);
    static void copy(std::shared_ptr<Texture2D>& dst, const std::shared_ptr<Texture2D>& src, const CloneMap&) {
        dst = src;
    }
};

template <>
struct FieldCodec<std::shared_ptr<Material>> {
    static void read(std::shared_ptr<Material>& out, const nlohmann::json& j, ReferenceResolver&);
    static OrderedJson write(const std::shared_ptr<Material>& v, ReferenceWriter&);
    static void copy(std::shared_ptr<Material>& dst, const std::shared_ptr<Material>& src, const CloneMap&) {
        dst = src;
    }
};

}  // namespace eng
