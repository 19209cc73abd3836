#pragma once
// The renderer's built-in effect shaders, found by name and compiled on first use:
// - "UI/Effect/<effect>/<colour mode>/<blur>": the variants of the UI effect (UIEffect.h);
// - "UI/Burn": a dissolve. A noise value per point (smooth noise of _NoiseScale cells across
//   the texture, or the red channel of _MaskTex when _UseMask is 1) against the cut-off _Cutoff:
//   0 shows everything, 1 burns everything off. Points below the burning line are discarded, a
//   band of width _EdgeWidth (in noise values) above it glows in _Boarder, the rest is drawn
//   tinted by _Tint.
// - "UI/ChromaKey": keys out a colour. The distance of each point's chroma (Cb, Cr) from
//   _KeyColor's decides its opacity: below _Similarity it is gone, above _Similarity +
//   _Smoothness it stays whole, in between it fades, so edges stay soft. Points whose chroma lies
//   within _Spill above the cut lose the key's colour cast (pulled towards their grey).
// Each comes with the values of the uniforms a material may leave out.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace eng {

struct EffectShader {
    std::string source;  // GLSL ES 3.00 fragment shader, as Renderer::registerShader takes
    struct Default {
        std::string name;
        int size;  // 1: float, 4: vec4 (a colour)
        std::array<float, 4> value;
    };
    std::vector<Default> defaults;
};

class EffectShaders {
public:
    static constexpr const char* Burn = "UI/Burn";
    static constexpr const char* ChromaKey = "UI/ChromaKey";
    // The built-in shader of that name, or none.
    static std::optional<EffectShader> find(const std::string& name);
};

}  // namespace eng
