/*
 * Pairs a shader name with its GLSL fragment source and the default values of its uniforms. Burn
 * and chroma key are complete texts; the UI effect is one shared text without a #version line,
 * which find() completes with #defines taken from the parsed name. Nothing is compiled or cached
 * here, and each successful call builds a new EffectShader. The uniform names in the sources and
 * in find()'s default lists are tied only by spelling, so change both together.
 */
#include "engine/render/EffectShaders.h"

#include "engine/ui/UIEffect.h"

namespace eng {

namespace {

// The UI effect: the settings' variant picks the code by preprocessor switches, so each
// variant does only its own work per pixel.
const char* EffectSource = R"(
precision highp float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform float _EffectFactor;
uniform float _ColorFactor;
uniform float _BlurFactor;
uniform vec4 _EffectColor;
uniform vec4 _MainTexRect;  // the part of the texture shown: u0, v0, u1, v1
out vec4 fragColor;

#if EFFECT == 4
// Pixelated coordinates jump from cell to cell: no mipmap level from their derivatives.
#define SAMPLE(uv) textureLod(_MainTex, uv, 0.0)
#else
#define SAMPLE(uv) texture(_MainTex, uv)
#endif

// Taps stay inside the part shown, so neighbours in an atlas do not bleed in.
vec2 insideShown(vec2 uv, vec2 texel) {
    return clamp(uv, _MainTexRect.xy + 0.5 * texel, max(_MainTexRect.xy + 0.5 * texel, _MainTexRect.zw - 0.5 * texel));
}

void main() {
    vec2 size = vec2(textureSize(_MainTex, 0));
    vec2 texel = 1.0 / size;
    vec2 shown = max((_MainTexRect.zw - _MainTexRect.xy) * size, vec2(1.0));  // in texels
    float longest = max(shown.x, shown.y);
    vec2 uv = v_uv;
#if EFFECT == 4
    // Square cells: the longer side of the part shown in 8 cells at factor 1, laid out from the
    // middle of the part shown, so that a picture breaks into cells alike on both sides of its
    // centre whatever part of it is shown (from a corner, a round shape in the middle of a photo
    // cut to a frame came out wider than high).
    vec2 cell = max(1.0, _EffectFactor * longest / 8.0) * texel;
    vec2 middle = 0.5 * (_MainTexRect.xy + _MainTexRect.zw);
    uv = middle + (floor((uv - middle) / cell) + 0.5) * cell;
#endif
    uv = insideShown(uv, texel);
#if BLUR_RADIUS > 0
    // Gaussian weights on a square of taps spaced by the factor (wider for large pictures);
    // colours averaged by their alpha, so transparent texels add no colour.
    float spacing = _BlurFactor * max(1.0, longest / 256.0);
    float sigma = float(BLUR_RADIUS) * 0.5 + 0.5;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int y = -BLUR_RADIUS; y <= BLUR_RADIUS; ++y) {
        for (int x = -BLUR_RADIUS; x <= BLUR_RADIUS; ++x) {
            float w = exp(-float(x * x + y * y) / (2.0 * sigma * sigma));
            vec4 s = SAMPLE(insideShown(uv + vec2(float(x), float(y)) * spacing * texel, texel));
            sum += vec4(s.rgb * s.a, s.a) * w;
            weights += w;
        }
    }
    vec4 c = sum / weights;
    c.rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
#else
    vec4 c = SAMPLE(uv);
#endif
    vec3 rgb = c.rgb;
#if EFFECT == 1
    rgb = mix(rgb, vec3(dot(rgb, vec3(0.299, 0.587, 0.114))), _EffectFactor);
#elif EFFECT == 2
    vec3 sepia = vec3(dot(rgb, vec3(0.393, 0.769, 0.189)), dot(rgb, vec3(0.349, 0.686, 0.168)),
                      dot(rgb, vec3(0.272, 0.534, 0.131)));
    rgb = mix(rgb, min(sepia, vec3(1.0)), _EffectFactor);
#elif EFFECT == 3
    rgb = mix(rgb, vec3(1.0) - rgb, _EffectFactor);
#endif
    vec4 o = vec4(rgb, c.a) * v_color;
#if COLOR == 0
    o.rgb = mix(o.rgb, o.rgb * _EffectColor.rgb, _ColorFactor);
#elif COLOR == 1
    o.rgb = mix(o.rgb, _EffectColor.rgb, _ColorFactor);
#elif COLOR == 2
    o.rgb += _EffectColor.rgb * _ColorFactor;
#elif COLOR == 3
    o.rgb -= _EffectColor.rgb * _ColorFactor;
#endif
    fragColor = vec4(clamp(o.rgb, 0.0, 1.0), o.a);
}
)";

// GLSL ES 3.00 wants #version on the very first line, so no line break may follow the opening
// bracket. The burning line is _Cutoff * (1 + width) - width: with cut-off 0.5 and width 0.1 it is
// 0.45, so values below 0.45 are discarded, those up to 0.55 take the edge colour and the rest
// show the picture. At cut-off 0 the band ends at 0, below which no value lies. At cut-off 1 the
// line is 1, and a value of exactly 1 would survive without the extra test. The edge replaces only
// the colour, so the picture's alpha still shapes it.
const char* BurnSource = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform sampler2D _MaskTex;
uniform float _Cutoff;
uniform float _EdgeWidth;
uniform float _NoiseScale;
uniform float _UseMask;
uniform vec4 _Tint;
uniform vec4 _Boarder;
out vec4 fragColor;

float hash(vec2 p) {
    p = fract(p * vec2(127.1, 311.7));
    p += dot(p, p + 19.19);
    return fract(p.x * p.y);
}

// Smooth value noise, three octaves, in 0..1.
float noise(vec2 p) {
    float sum = 0.0, amplitude = 0.5, total = 0.0;
    for (int octave = 0; octave < 3; ++octave) {
        vec2 i = floor(p), f = fract(p);
        vec2 s = f * f * (3.0 - 2.0 * f);
        float a = hash(i), b = hash(i + vec2(1.0, 0.0)), c = hash(i + vec2(0.0, 1.0)), d = hash(i + vec2(1.0, 1.0));
        sum += amplitude * mix(mix(a, b, s.x), mix(c, d, s.x), s.y);
        total += amplitude;
        amplitude *= 0.5;
        p *= 2.0;
    }
    // Octaves average towards 0.5: stretched, so that cut-offs burn areas in proportion.
    return clamp((sum / total - 0.5) * 2.0 + 0.5, 0.0, 1.0);
}

void main() {
    vec4 base = texture(_MainTex, v_uv) * v_color * _Tint;
    float n = _UseMask > 0.5 ? texture(_MaskTex, v_uv).r : noise(v_uv * max(_NoiseScale, 1.0));
    // The burning line runs from below every value (cut-off 0: nothing burnt, no edge) to above
    // every value (cut-off 1), the glowing band just above it.
    float width = max(_EdgeWidth, 0.0);
    float line = _Cutoff * (1.0 + width) - width;
    if (n < line || _Cutoff >= 1.0) discard;  // at 1 even the highest values are gone
    if (n < line + width) base.rgb = _Boarder.rgb;
    fragColor = base;
}
)";

// Each row of chroma weights sums to 0, so greys of any brightness land on (0, 0), about 0.53 from
// pure green, and stay opaque under the defaults. With those (0.2, 0.08, 0.15) a point at distance
// 0.24 is halfway through the fade, so it keeps half its alpha and is pulled about 82% towards
// grey. From 0.28 on it is opaque, yet loses some colour until 0.35. The 1e-4 floors keep the two
// edges of smoothstep() apart, as its result is undefined when they are equal.
const char* ChromaKeySource = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _KeyColor;
uniform float _Similarity;
uniform float _Smoothness;
uniform float _Spill;
out vec4 fragColor;

// The colour difference signals of full-range BT.601.
vec2 chroma(vec3 c) {
    return vec2(dot(c, vec3(-0.168736, -0.331264, 0.5)), dot(c, vec3(0.5, -0.418688, -0.081312)));
}

void main() {
    vec4 c = texture(_MainTex, v_uv);
    float d = distance(chroma(c.rgb), chroma(_KeyColor.rgb));
    float keep = smoothstep(_Similarity, _Similarity + max(_Smoothness, 1e-4), d);
    float tinge = 1.0 - smoothstep(_Similarity, _Similarity + max(_Spill, 1e-4), d);
    vec3 grey = vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114)));
    vec3 rgb = mix(c.rgb, grey, tinge);
    fragColor = vec4(rgb, c.a * keep) * v_color;
}
)";

}  // namespace

// Tries the two fixed names by exact match, then reads the name as a UI effect variant. In the
// default lists, an entry of size 1 uses only the first of its four numbers; the zeros fill the
// array.
std::optional<EffectShader> EffectShaders::find(const std::string& name) {
    // As they stand, the defaults leave the picture unburnt, with a white tint that changes
    // nothing, and use the built-in noise, so a material needs no _MaskTex until it sets _UseMask.
    if (name == Burn)
        return EffectShader{BurnSource,
                            {{"_Cutoff", 1, {0, 0, 0, 0}},
                             {"_EdgeWidth", 1, {0.1f, 0, 0, 0}},
                             {"_NoiseScale", 1, {8, 0, 0, 0}},
                             {"_UseMask", 1, {0, 0, 0, 0}},
                             {"_Tint", 4, {1, 1, 1, 1}},
                             {"_Boarder", 4, {1, 0, 0, 1}}}};
    // The default key is pure green. _Spill is wider than _Smoothness, so the colour cast is also
    // taken from points just past the soft edge.
    if (name == ChromaKey)
        return EffectShader{ChromaKeySource,
                            {{"_KeyColor", 4, {0, 1, 0, 1}},
                             {"_Similarity", 1, {0.2f, 0, 0, 0}},
                             {"_Smoothness", 1, {0.08f, 0, 0, 0}},
                             {"_Spill", 1, {0.15f, 0, 0, 0}}}};
    const std::optional<UIEffect::Variant> v = UIEffect::parseShaderName(name);
    // A name that is no UI effect variant is an ordinary result, not an error; the caller has to
    // test for it.
    if (!v) return std::nullopt;
    // The radius sets the cost: the shader takes (2r + 1) squared samples per pixel, so 9, 25 or
    // 49. Any other mode gives 0, which drops the blur loop and leaves a single sample.
    const int blurRadius = v->blur == BlurMode::FastBlur     ? 1
                           : v->blur == BlurMode::MediumBlur ? 2
                           : v->blur == BlurMode::DetailBlur ? 3
                                                             : 0;
    // The enum values go into the text as numbers, and the shader's #if lines compare against
    // them: effects 1 to 4 are grey, sepia, inverted and pixelated, colour modes 0 to 3 multiply,
    // replace, add and subtract. Reordering either enum would silently swap the looks. Without a
    // colour mode, COLOR is -1, which matches no branch, so _EffectColor goes unused. The header
    // must come first, because #version has to open the text and the #defines must precede their
    // use.
    std::string source = "#version 300 es\n#define EFFECT " + std::to_string(static_cast<int>(v->effect)) +
                         "\n#define COLOR " + std::to_string(v->color ? static_cast<int>(*v->color) : -1) +
                         "\n#define BLUR_RADIUS " + std::to_string(blurRadius) + "\n" + EffectSource;
    // The factors default to full strength; for the pixelated effect that means 64-texel cells on
    // a picture 512 texels long. _MainTexRect defaults to the whole texture, so a material that
    // shows part of an atlas has to set it, or blur taps reach into the neighbours.
    return EffectShader{std::move(source),
                        {{"_EffectFactor", 1, {1, 0, 0, 0}},
                         {"_ColorFactor", 1, {1, 0, 0, 0}},
                         {"_BlurFactor", 1, {1, 0, 0, 0}},
                         {"_EffectColor", 4, {1, 1, 1, 1}},
                         {"_MainTexRect", 4, {0, 0, 1, 1}}}};
}

}  // namespace eng
