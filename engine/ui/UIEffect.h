#pragma once
// A shader effect on its object's graphic (raw image, image or text): a tone effect (grey,
// sepia, negative, pixelated) by effectFactor, then a colour mode with effectColor by colorFactor
// (multiply, fill, add, subtract), on a blur of the graphic's own texture (fast, medium, detail:
// 3 × 3, 5 × 5 or 7 × 7 taps, reaching farther as blurFactor grows). Factors run from 0 (no
// effect) to 1 (full). While enabled it draws the graphic with a material of its own (the
// graphic's effectMaterial) and leaves the graphic's material as the scene set it; settings that
// change nothing draw the graphic as usual, so it keeps batching with its neighbours.
//
// Beat reactors change the factors every frame: the material follows in the late update. The
// shader names ("UI/Effect/Grayscale/Multiply/None", ...) are the renderer's built-in effect
// shaders; blur and pixelation stay inside the part of the texture the graphic shows.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/ui/Material.h"
#include "engine/ui/UiFieldCodecs.h"

namespace eng {

class Graphic;

enum class EffectMode { None, Grayscale, Sepia, Nega, Pixel };
enum class ColorMode { Multiply, Fill, Add, Subtract };
enum class BlurMode { None, FastBlur, MediumBlur, DetailBlur };
inline constexpr std::array<const char*, 5> EffectModeNames{"None", "Grayscale", "Sepia", "Nega", "Pixel"};
inline constexpr std::array<const char*, 4> ColorModeNames{"Multiply", "Fill", "Add", "Subtract"};
inline constexpr std::array<const char*, 4> BlurModeNames{"None", "FastBlur", "MediumBlur", "DetailBlur"};
template <>
struct FieldCodec<EffectMode> : NamedEnumCodec<EffectMode, EffectModeNames> {};
template <>
struct FieldCodec<ColorMode> : NamedEnumCodec<ColorMode, ColorModeNames> {};
template <>
struct FieldCodec<BlurMode> : NamedEnumCodec<BlurMode, BlurModeNames> {};

class UIEffect : public Component {
    GLIMMORA_COMPONENT(UIEffect)
public:
    EffectMode effectMode = EffectMode::None;
    float effectFactor = 1;
    ColorMode colorMode = ColorMode::Multiply;
    float colorFactor = 1;
    Color effectColor{1, 1, 1, 1};
    BlurMode blurMode = BlurMode::None;
    float blurFactor = 1;

    // One variant of the effect shader: which tone effect, which colour mode (none: no colour
    // step) and which blur it computes.
    struct Variant {
        EffectMode effect = EffectMode::None;
        std::optional<ColorMode> color;
        BlurMode blur = BlurMode::None;
        friend bool operator==(const Variant&, const Variant&) = default;
    };
    static std::string shaderName(const Variant& v);
    // The variant a shader name stands for; none for a name that is not an effect shader's.
    static std::optional<Variant> parseShaderName(const std::string& name);

    // The variant these settings need (parts that change nothing left out).
    Variant variant() const;
    // Brings the graphic's effect material up to date with the fields; the late update does it
    // every frame.
    void apply();

    void onEnable() override { apply(); }
    void lateUpdate() override { apply(); }
    void onDisable() override;

    static void reflect(TypeBuilder<UIEffect>& t) {
        t.field("effectMode", &UIEffect::effectMode)
            .field("effectFactor", &UIEffect::effectFactor)
            .field("colorMode", &UIEffect::colorMode)
            .field("colorFactor", &UIEffect::colorFactor)
            .field("effectColor", &UIEffect::effectColor)
            .field("blurMode", &UIEffect::blurMode)
            .field("blurFactor", &UIEffect::blurFactor);
    }

private:
    std::shared_ptr<Material> material_;
    std::string shaderName_;  // material_'s, kept so that an unchanged variant builds no name
    Variant shown_;
};

}  // namespace eng
