/*
 * Reduces the effect settings to a shader variant and hands the graphic a material for it. apply()
 * works out the variant, names the shader when the variant has changed, and writes the factors,
 * the colour and the shown texture rectangle on every call that needs an effect. shaderName() and
 * parseShaderName() are inverses over the same name tables, so a change to the name's layout must
 * be made in both.
 */
#include "engine/ui/UIEffect.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/SpriteLibrary.h"

namespace eng {

namespace {

constexpr const char* ShaderPrefix = "UI/Effect/";
constexpr const char* NoColor = "None";

bool isWhite(Color c) { return c.r >= 1 && c.g >= 1 && c.b >= 1; }
bool isBlack(Color c) { return c.r <= 0 && c.g <= 0 && c.b <= 0; }

// The part of its texture a graphic shows, in texture coordinates (v from the top row):
// u0, v0, u1, v1 with u0 <= u1 and v0 <= v1.
Color shownTextureRect(const Graphic& g) {
    if (auto* raw = dynamic_cast<const RawImage*>(&g)) {
        const Rect& r = raw->uvRect;
        // uvRect counts y from the bottom, the result from the top: y 0.25 with height 0.5 gives
        // va 0.75 and vb 0.25. The min and max below put a rectangle of negative size in order.
        const float va = 1 - r.y, vb = 1 - (r.y + r.height);
        return {std::min(r.x, r.x + r.width), std::min(va, vb), std::max(r.x, r.x + r.width), std::max(va, vb)};
    }
    if (auto* img = dynamic_cast<const Image*>(&g)) {
        std::shared_ptr<Sprite> sprite =
            img->sprite && img->sprite->texture ? img->sprite : SpriteLibrary::get("white");
        const SpriteRect& sr = sprite->rect;
        if (!sprite->texture || sr.width <= 0 || sr.height <= 0) return {0, 0, 1, 1};
        const auto w = static_cast<float>(sprite->texture->width()), h = static_cast<float>(sprite->texture->height());
        // Pixels to fractions: x 256 and width 128 in a texture 1024 wide give u from 0.25 to
        // 0.375.
        return {static_cast<float>(sr.x) / w, static_cast<float>(sr.y) / h, static_cast<float>(sr.x + sr.width) / w,
                static_cast<float>(sr.y + sr.height) / h};
    }
    return {0, 0, 1, 1};  // text: its glyphs' atlas page
}

}  // namespace

std::string UIEffect::shaderName(const Variant& v) {
    // The enum values index the name tables, so both must keep the same order. Grayscale without a
    // colour mode and with FastBlur gives "UI/Effect/Grayscale/None/FastBlur".
    return std::string(ShaderPrefix) + EffectModeNames[static_cast<std::size_t>(v.effect)] + "/" +
           (v.color ? ColorModeNames[static_cast<std::size_t>(*v.color)] : NoColor) + "/" +
           BlurModeNames[static_cast<std::size_t>(v.blur)];
}

std::optional<UIEffect::Variant> UIEffect::parseShaderName(const std::string& name) {
    if (name.rfind(ShaderPrefix, 0) != 0) return std::nullopt;
    const std::string rest = name.substr(std::string_view(ShaderPrefix).size());
    const std::size_t a = rest.find('/'), b = a == std::string::npos ? a : rest.find('/', a + 1);
    if (b == std::string::npos) return std::nullopt;
    const std::string effect = rest.substr(0, a), color = rest.substr(a + 1, b - a - 1), blur = rest.substr(b + 1);
    Variant v;
    auto find = [](const auto& names, const std::string& word) -> int {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (word == names[i]) return static_cast<int>(i);
        return -1;
    };
    const int e = find(EffectModeNames, effect), c = find(ColorModeNames, color), bl = find(BlurModeNames, blur);
    // "None" is not in ColorModeNames, so c is -1 for it too; only that word may leave the colour
    // empty.
    if (e < 0 || bl < 0 || (c < 0 && color != NoColor)) return std::nullopt;
    v.effect = static_cast<EffectMode>(e);
    if (c >= 0) v.color = static_cast<ColorMode>(c);
    v.blur = static_cast<BlurMode>(bl);
    return v;
}

UIEffect::Variant UIEffect::variant() const {
    Variant v;
    if (effectFactor > 0) v.effect = effectMode;
    // Multiplying by white and adding or subtracting black change nothing, so they need no colour
    // step; Fill counts whenever its factor is above 0.
    const bool colorChanges =
        colorFactor > 0 && !(colorMode == ColorMode::Multiply && isWhite(effectColor)) &&
        !((colorMode == ColorMode::Add || colorMode == ColorMode::Subtract) && isBlack(effectColor));
    if (colorChanges) v.color = colorMode;
    if (blurFactor > 0) v.blur = blurMode;
    return v;
}

void UIEffect::apply() {
    Graphic* g = gameObject()->getComponent<Graphic>();
    if (!g) return;
    const Variant v = variant();
    if (v == Variant{}) {
        // Nothing changes: drawn as usual, batched with its neighbours.
        if (material_ && g->effectMaterial == material_) g->effectMaterial.reset();
        return;
    }
    if (!material_) material_ = std::make_shared<Material>();
    if (shaderName_.empty() || v != shown_) {
        shaderName_ = shaderName(v);
        material_->shader = shaderName_;
        shown_ = v;
    }
    // Set outside the variant check, because the factors can change while the shader stays the
    // same.
    material_->setFloat("_EffectFactor", std::clamp(effectFactor, 0.0f, 1.0f));
    material_->setFloat("_ColorFactor", std::clamp(colorFactor, 0.0f, 1.0f));
    material_->setFloat("_BlurFactor", std::clamp(blurFactor, 0.0f, 1.0f));
    material_->setColor("_EffectColor", effectColor);
    // A Color serves as four floats here: r, g, b, a carry u0, v0, u1, v1.
    material_->setColor("_MainTexRect", shownTextureRect(*g));
    g->effectMaterial = material_;
}

void UIEffect::onDisable() {
    Graphic* g = gameObject()->getComponent<Graphic>();
    // Only this component's own material is taken off the graphic. material_ itself is kept, and
    // apply() puts it back on enabling.
    if (g && material_ && g->effectMaterial == material_) g->effectMaterial.reset();
}

}  // namespace eng
