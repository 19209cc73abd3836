#include "engine/render/Renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include <GLES3/gl3.h>
#include <spdlog/spdlog.h>

#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/render/EffectShaders.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/SpriteLibrary.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace eng {

namespace {

constexpr int MaxQuadsPerDraw = 16384;  // 16-bit indices

const char* VertexShader = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* DefaultFragmentShader = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    fragColor = texture(_MainTex, v_uv) * v_color;
}
)";

// The default shader for white vertices: the same colours without the multiplication.
const char* WhiteFragmentShader = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    fragColor = texture(_MainTex, v_uv);
}
)";
constexpr const char* WhiteShaderName = "#white";

// Mask shapes are drawn with the graphic's own shader, so transparent parts are cut out: the
// clipping variant of a shader wraps its main function with a discard below u_alphaClip.
std::string withAlphaClip(const std::string& fragment) {
    std::string src = fragment;
    const std::size_t mainAt = src.find("void main()");
    if (mainAt == std::string::npos) return src;
    const std::string prefix = "uniform float u_alphaClip;\nvoid main_();\n";
    src.insert(mainAt, prefix);
    const std::size_t renamed = mainAt + prefix.size();
    src.replace(renamed, 11, "void main_()");
    src += "\nvoid main() {\n    main_();\n    if (fragColor.a <= u_alphaClip) discard;\n}\n";
    return src;
}

unsigned compileStage(GLenum stage, const std::string& source) {
    const unsigned s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw RenderError(std::string("shader does not compile: ") + log);
    }
    return s;
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

float scaleY(const Affine2D& m) { return std::sqrt(m.c * m.c + m.d * m.d); }

}  // namespace

int Renderer::Program::uniform(const std::string& name) {
    if (auto it = uniforms.find(name); it != uniforms.end()) return it->second;
    const int loc = glGetUniformLocation(id, name.c_str());
    uniforms.emplace(name, loc);
    return loc;
}

Renderer::Renderer(RendererOptions options) : options_(options), thread_(std::this_thread::get_id()) {
    if (state_.current.load()) throw RenderError("one renderer at a time");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    if (options_.maxTextureSize > 0) maxTextureSize_ = std::min(maxTextureSize_, options_.maxTextureSize);

    programs_.emplace(Material::DefaultShader, compileBoth(DefaultFragmentShader));
    programs_.emplace(WhiteShaderName, compileBoth(WhiteFragmentShader));

    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    std::vector<std::uint16_t> indices;
    indices.reserve(MaxQuadsPerDraw * 6);
    for (int q = 0; q < MaxQuadsPerDraw; ++q) {
        const auto b = static_cast<std::uint16_t>(q * 4);
        for (std::uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(b + k));
    }
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);

    glGenSamplers(1, &levelZeroSampler_);
    glSamplerParameteri(levelZeroSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(levelZeroSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(levelZeroSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(levelZeroSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenSamplers(1, &nearestSampler_);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    whiteSprite_ = SpriteLibrary::get("white");
    white_ = whiteSprite_->texture;
    state_.current.store(this, std::memory_order_release);
    Texture2D::setReleaseHook(&Renderer::onTextureReleased);
}

Renderer::~Renderer() {
    Texture2D::setReleaseHook(nullptr);
    state_.current.store(nullptr, std::memory_order_release);
    {
        std::lock_guard lock(state_.pendingMutex);
        state_.pendingReleases.clear();
    }
    for (auto& [t, gpu] : textures_) glDeleteTextures(1, &gpu.id);
    for (auto& [n, p] : programs_) {
        glDeleteProgram(p.plain.id);
        glDeleteProgram(p.clip.id);
    }
    waitForLentTargets();  // a frame still being read elsewhere is read to the end first
    deleteTargets();
    if (copyFramebuffer_) glDeleteFramebuffers(1, &copyFramebuffer_);
    glDeleteSamplers(1, &levelZeroSampler_);
    glDeleteSamplers(1, &nearestSampler_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
}

Renderer::Shader Renderer::compileBoth(const std::string& fragmentSource) {
    Shader s;
    s.plain = compile(fragmentSource, false);
    try {
        s.clip = compile(fragmentSource, true);
    } catch (...) {
        glDeleteProgram(s.plain.id);
        throw;
    }
    return s;
}

Renderer::Program Renderer::compile(const std::string& fragmentSource, bool clip) {
    const unsigned vs = compileStage(GL_VERTEX_SHADER, VertexShader);
    unsigned fs = 0;
    try {
        fs = compileStage(GL_FRAGMENT_SHADER, clip ? withAlphaClip(fragmentSource) : fragmentSource);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    Program p;
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        glDeleteProgram(p.id);
        throw RenderError(std::string("shader does not link: ") + log);
    }
    p.screen = glGetUniformLocation(p.id, "u_screen");
    p.mainTex = glGetUniformLocation(p.id, "_MainTex");
    p.alphaClip = glGetUniformLocation(p.id, "u_alphaClip");
    return p;
}

void Renderer::registerShader(const std::string& name, const std::string& fragmentSource) {
    Shader p = compileBoth(fragmentSource);
    if (auto it = programs_.find(name); it != programs_.end()) {
        glDeleteProgram(it->second.plain.id);
        glDeleteProgram(it->second.clip.id);
        it->second = std::move(p);
    } else {
        programs_.emplace(name, std::move(p));
    }
}

Renderer::Program& Renderer::programFor(const Material* material, bool clip, Sampling sampling) {
    if (sampling != Sampling::Tinted && (!material || material->shader == Material::DefaultShader)) {
        Shader& white = programs_.find(WhiteShaderName)->second;
        return clip ? white.clip : white.plain;
    }
    if (material) {
        if (auto it = programs_.find(material->shader); it != programs_.end())
            return clip ? it->second.clip : it->second.plain;
        if (Shader* built = compileEffectShader(material->shader)) return clip ? built->clip : built->plain;
        if (lastMissingShader_ != material->shader) {
            spdlog::warn("no shader '{}'; drawing with {}", material->shader, Material::DefaultShader);
            lastMissingShader_ = material->shader;
        }
    }
    Shader& fallback = programs_.find(Material::DefaultShader)->second;
    return clip ? fallback.clip : fallback.plain;
}

Renderer::Shader* Renderer::compileEffectShader(const std::string& name) {
    if (name == lastMissingShader_) return nullptr;
    const std::optional<EffectShader> effect = EffectShaders::find(name);
    if (!effect) return nullptr;
    try {
        Shader& s = programs_.emplace(name, compileBoth(effect->source)).first->second;
        for (Program* p : {&s.plain, &s.clip})
            for (const EffectShader::Default& d : effect->defaults)
                p->defaults.push_back({d.name, p->uniform(d.name), d.size, d.value});
        return &s;
    } catch (const RenderError& e) {
        spdlog::error("effect shader '{}': {}", name, e.what());
        lastMissingShader_ = name;
        return nullptr;
    }
}

Renderer::Target Renderer::createTarget(int w, int h) {
    Target t;
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    boundTexture_ = 0;
    glGenRenderbuffers(1, &t.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &t.stencilFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.stencilFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    const bool stencilComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    if (!stencilComplete || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        deleteTarget(t);
        throw RenderError("the offscreen target is incomplete");
    }
    return t;
}

void Renderer::deleteTarget(const Target& t) {
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteFramebuffers(1, &t.stencilFramebuffer);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depthStencil);
}

void Renderer::deleteTargets() {
    for (const Target& t : targets_) deleteTarget(t);
    targets_.clear();
    framebuffer_ = stencilFramebuffer_ = 0;
}

void Renderer::waitForLentTargets() {
    std::unique_lock lock(lendingMutex_);
    returned_.wait(
        lock, [&] { return std::none_of(targets_.begin(), targets_.end(), [](const Target& t) { return t.lent; }); });
}

void Renderer::useTarget(std::size_t index) {
    current_ = index;
    framebuffer_ = targets_[index].framebuffer;
    stencilFramebuffer_ = targets_[index].stencilFramebuffer;
}

void Renderer::ensureTarget(int w, int h) {
    if (w == width_ && h == height_ && !targets_.empty()) return;
    if (w <= 0 || h <= 0) throw RenderError("the screen has no size");
    waitForLentTargets();  // a target that is being read elsewhere goes once it is back
    deleteTargets();
    targets_.push_back(createTarget(w, h));
    useTarget(0);
    width_ = w;
    height_ = h;
}

void Renderer::chooseDrawTarget() {
    std::unique_lock lock(lendingMutex_);
    if (!targets_[current_].lent) return;
    for (;;) {
        for (std::size_t i = 0; i < targets_.size(); ++i)
            if (!targets_[i].lent) {
                useTarget(i);
                return;
            }
        if (targets_.size() < MaxTargets) {
            lock.unlock();
            Target t = createTarget(width_, height_);
            lock.lock();
            targets_.push_back(t);
            useTarget(targets_.size() - 1);
            return;
        }
        returned_.wait(lock);
    }
}

Renderer::LentFrame Renderer::lendLastFrame() {
    if (targets_.empty()) throw RenderError("no frame has been rendered");
    LentFrame frame;
    frame.texture = targets_[current_].color;
    frame.target = current_;
    frame.width = width_;
    frame.height = height_;
    frame.drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the fence goes to the rasteriser with the frame
    std::lock_guard lock(lendingMutex_);
    targets_[current_].lent = true;
    return frame;
}

void Renderer::giveBack(const LentFrame& frame) {
    {
        std::lock_guard lock(lendingMutex_);
        if (frame.target < targets_.size() && targets_[frame.target].color == frame.texture)
            targets_[frame.target].lent = false;
    }
    returned_.notify_all();
}

void Renderer::render(Scene& scene, const std::function<void()>& beforeDrawing) {
    processPendingReleases();
    const bool resized = Screen::width() != width_ || Screen::height() != height_;
    if (resized && beforeDrawing) beforeDrawing();  // the last frame, before the target goes
    ensureTarget(Screen::width(), Screen::height());
    chooseDrawTarget();
    frameVertices_.clear();
    elements_.clear();
    ops_.clear();
    keys_.clear();
    maskCount_ = 0;
    stencilDepth_ = 0;
    stencilMasksGathered_ = 0;
    scissor_ = {};
    cover_ = {};
    for (auto& root : scene.hiddenRoot()->children()) drawTree(*root, Affine2D{}, 1, false);
    if (!resized && beforeDrawing) beforeDrawing();
    submitFrame();
    glFlush();  // the rasteriser's threads start on the frame now
}

void Renderer::drawTree(GameObject& obj, const Affine2D& parentWorld, float parentAlpha, bool inCanvas) {
    if (!obj.activeSelf()) return;
    const Affine2D world = parentWorld * obj.transform.localMatrix();
    inCanvas = inCanvas || obj.getComponent<Canvas>() != nullptr;
    float alpha = parentAlpha;
    Graphic* graphic = nullptr;
    Mask* mask = nullptr;
    for (auto& c : obj.components()) {
        Component* comp = c.get();
        if (comp->isDestroyed() || !comp->enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(comp))
            alpha *= g->alpha;
        else if (auto* gr = dynamic_cast<Graphic*>(comp); gr && !graphic)
            graphic = gr;
        else if (auto* m = dynamic_cast<Mask*>(comp))
            mask = m;
    }
    if (alpha <= 0.0f) return;
    if (inCanvas) {
        if (mask)
            pushMask(graphic, obj, world, alpha, mask->showMaskGraphic);
        else if (graphic)
            drawGraphic(*graphic, world, alpha);
    }
    for (auto& child : obj.children()) drawTree(*child, world, alpha, inCanvas);
    if (inCanvas && mask) popMask();
}

namespace {

struct QuadWriter {
    const Affine2D& m;
    std::uint8_t r, g, b, a;
    // Corners in own units; v0 is the texture row coordinate at y0 (bottom), v1 at y1 (top).
    template <class V>
    void quad(std::vector<V>& out, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
              float v1) const {
        auto at = [&](float x, float y, float u, float v) {
            out.push_back(V{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, u, v, r, g, b, a});
        };
        at(x0, y0, u0, v0);
        at(x0, y1, u0, v1);
        at(x1, y1, u1, v1);
        at(x1, y0, u1, v0);
    }
    // Any four corners in order around a convex shape, with their texture coordinates.
    template <class V>
    void corner(std::vector<V>& out, float x, float y, float u, float v) const {
        out.push_back(V{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, u, v, r, g, b, a});
    }
};

// A point over an image's rectangle, 0..1 from the lower-left corner.
struct UnitPoint {
    float x, y;
};

// One cell of a radial fill: the parallelogram from its centre c along the legs to a and to d,
// swept from leg a towards leg d by fraction t of a quarter turn (the angle taken in the cell's
// own square coordinates). The filled part is convex with at most four corners; a triangle
// repeats its last one, so every cell is one quad of the batch.
std::array<UnitPoint, 4> radialCell(UnitPoint c, UnitPoint a, UnitPoint d, float t) {
    const UnitPoint b{a.x + d.x - c.x, a.y + d.y - c.y};
    if (t >= 1) return {c, a, b, d};
    constexpr float QuarterTurn = 1.57079632679f;
    if (t <= 0.5f) {
        // The edge a-b is crossed at tan(angle) of the way from a.
        const float k = std::tan(t * QuarterTurn);
        const UnitPoint p{a.x + k * (d.x - c.x), a.y + k * (d.y - c.y)};
        return {c, a, p, p};
    }
    // The edge d-b is crossed at cot(angle) of the way from d.
    const float k = std::tan((1 - t) * QuarterTurn);
    const UnitPoint p{d.x + k * (a.x - c.x), d.y + k * (a.y - c.y)};
    return {c, a, b, p};
}

// The filled part of a radial fill as quads (one per cell, at most four), handed to quad.
// Each method is laid out for its first origin turning clockwise; turning the other way
// mirrors the layout, and the other origins rotate it a quarter turn at a time.
template <class QuadFn>
void emitRadialFill(FillMethod method, int fillOrigin, bool clockwise, float amount, QuadFn&& quad) {
    struct Cell {
        UnitPoint c, a, d;
    };
    // Radial90 around the lower-left corner from its upright leg; Radial180 around the bottom
    // edge's middle from its left; Radial360 around the centre from the bottom edge's middle.
    static constexpr Cell Quarter[] = {{{0, 0}, {0, 1}, {1, 0}}};
    static constexpr Cell Half[] = {{{0.5f, 0}, {0, 0}, {0.5f, 1}}, {{0.5f, 0}, {0.5f, 1}, {1, 0}}};
    static constexpr Cell Full[] = {{{0.5f, 0.5f}, {0.5f, 0}, {0, 0.5f}},
                                    {{0.5f, 0.5f}, {0, 0.5f}, {0.5f, 1}},
                                    {{0.5f, 0.5f}, {0.5f, 1}, {1, 0.5f}},
                                    {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 0}}};
    const Cell* cells = Full;
    int count = 4;
    if (method == FillMethod::Radial90) {
        cells = Quarter;
        count = 1;
    } else if (method == FillMethod::Radial180) {
        cells = Half;
        count = 2;
    }
    const int steps = ((fillOrigin % 4) + 4) % 4;
    // The origins of Radial90 and Radial180 are numbered clockwise, those of Radial360
    // counter-clockwise.
    const bool originsClockwise = method != FillMethod::Radial360;
    auto place = [&](UnitPoint p) {
        if (!clockwise) p = method == FillMethod::Radial90 ? UnitPoint{p.y, p.x} : UnitPoint{1 - p.x, p.y};
        for (int i = 0; i < steps; ++i) p = originsClockwise ? UnitPoint{p.y, 1 - p.x} : UnitPoint{1 - p.y, p.x};
        return p;
    };
    for (int i = 0; i < count; ++i) {
        const float t = std::min(1.0f, amount * static_cast<float>(count) - static_cast<float>(i));
        if (t <= 0) break;
        quad(radialCell(place(cells[i].c), place(cells[i].a), place(cells[i].d), t));
    }
}

Rect graphicRect(const Graphic& g) {
    if (auto* rt = g.rectTransform()) return rt->rect();
    return RectTransform::rectOf(g.gameObject());
}

Rect fitAspect(const Rect& r, float textureAspect) {
    if (textureAspect <= 0 || r.height <= 0) return r;
    const float aspect = r.width / r.height;
    Rect out = r;
    if (aspect > textureAspect) {
        out.width = r.height * textureAspect;
        out.x = r.x + (r.width - out.width) / 2;
    } else {
        out.height = r.width / textureAspect;
        out.y = r.y + (r.height - out.height) / 2;
    }
    return out;
}

bool plainShader(const Graphic& g) {
    const Material* m = g.drawnMaterial();
    return !m || m->shader == Material::DefaultShader;
}

// Whether a graphic draws nothing at all: no alpha left under the default shader (a material's
// shader need not use the vertex colour).
bool invisible(const Graphic& g, float alpha) { return toByte(g.color.a * alpha) == 0 && plainShader(g); }

bool upright(const Affine2D& m) { return std::abs(m.b) <= 1e-6f && std::abs(m.c) <= 1e-6f; }

// The pixel edge of a scissor box for a rectangle's edge at v: pixels whose centres are inside
// the rectangle are inside the box, as when the rectangle is drawn.
int pixelEdge(float v, int limit) {
    const float edge = std::ceil(v - 0.5f);
    if (!(edge > 0)) return 0;
    return edge >= static_cast<float>(limit) ? limit : static_cast<int>(edge);
}

// Whether every pixel of an RGBA picture has full alpha.
bool allOpaque(const std::uint8_t* rgba, std::size_t pixels) {
    // The AND of all pixels keeps its alpha byte at 0xFF only if every pixel's is.
    constexpr int AlphaShift = std::endian::native == std::endian::little ? 24 : 0;
    constexpr std::size_t Chunk = 4096;
    for (std::size_t from = 0; from < pixels; from += Chunk) {
        std::uint32_t all = 0xFFFFFFFFu;
        const std::size_t to = std::min(pixels, from + Chunk);
        for (std::size_t i = from; i < to; ++i) {
            std::uint32_t px;
            std::memcpy(&px, rgba + i * 4, 4);
            all &= px;
        }
        if (((all >> AlphaShift) & 0xFFu) != 0xFFu) return false;
    }
    return true;
}

// How far back an element looks for earlier ones that it overlaps; past that it is drawn after
// all of them, which is always right.
constexpr std::uint32_t OverlapWindow = 256;

// A quad's four corners by their place in the texture: c[0] at (u0, v0), c[1] at (u1, v0),
// c[2] at (u0, v1), c[3] at (u1, v1), with u0 < u1 and v0 < v1 whichever way the quad shows it.
template <class V>
struct QuadCorners {
    std::array<V, 4> c;
    float u0, u1, v0, v1;
    // Whether it stands upright on screen: x follows u alone and y follows v alone (either way
    // round).
    bool upright() const { return c[0].y == c[1].y && c[2].y == c[3].y && c[0].x == c[2].x && c[1].x == c[3].x; }
    // The screen point of a texture point of an upright quad, exact at the corners. Its x depends
    // on u alone and its y on v alone, so that quads cut along the same texture line meet on
    // the same screen line to the bit, even where one quad's corner lies on another's side.
    std::pair<float, float> at(float u, float v) const {
        const float a = u == u0 ? 0.0f : u == u1 ? 1.0f : (u - u0) / (u1 - u0);
        const float b = v == v0 ? 0.0f : v == v1 ? 1.0f : (v - v0) / (v1 - v0);
        return {(1 - a) * c[0].x + a * c[1].x, (1 - b) * c[0].y + b * c[2].y};
    }
};

// The corners of four vertices that make one quad of an axis-aligned part of a texture, all in
// one colour; false for anything else (a filled or radial shape, a sheared mapping).
template <class V>
bool quadCorners(const V* v, QuadCorners<V>& q) {
    q.u0 = std::min({v[0].u, v[1].u, v[2].u, v[3].u});
    q.u1 = std::max({v[0].u, v[1].u, v[2].u, v[3].u});
    q.v0 = std::min({v[0].v, v[1].v, v[2].v, v[3].v});
    q.v1 = std::max({v[0].v, v[1].v, v[2].v, v[3].v});
    if (!(q.u0 < q.u1) || !(q.v0 < q.v1)) return false;
    int found = 0;
    for (int i = 0; i < 4; ++i) {
        if (v[i].r != v[0].r || v[i].g != v[0].g || v[i].b != v[0].b || v[i].a != v[0].a) return false;
        const bool right = v[i].u == q.u1, top = v[i].v == q.v1;
        if ((!right && v[i].u != q.u0) || (!top && v[i].v != q.v0)) return false;
        const int slot = (right ? 1 : 0) + (top ? 2 : 0);
        if (found & (1 << slot)) return false;
        found |= 1 << slot;
        q.c[static_cast<std::size_t>(slot)] = v[i];
    }
    // A parallelogram: the fourth corner where the other three put it.
    const float slack = 1e-3f;
    return std::abs(q.c[0].x + q.c[3].x - q.c[1].x - q.c[2].x) <= slack &&
           std::abs(q.c[0].y + q.c[3].y - q.c[1].y - q.c[2].y) <= slack;
}

// Texels a screen pixel spans at most, along either screen axis, for a quad that shows
// (u1 - u0) × (v1 - v0) of a w × h texture.
template <class V>
float texelsPerPixel(const QuadCorners<V>& q, int w, int h) {
    // Screen pixels per texel along the texture's axes: the columns of the mapping.
    const float ax = (q.c[1].x - q.c[0].x) / ((q.u1 - q.u0) * static_cast<float>(w));
    const float ay = (q.c[1].y - q.c[0].y) / ((q.u1 - q.u0) * static_cast<float>(w));
    const float bx = (q.c[2].x - q.c[0].x) / ((q.v1 - q.v0) * static_cast<float>(h));
    const float by = (q.c[2].y - q.c[0].y) / ((q.v1 - q.v0) * static_cast<float>(h));
    const float det = ax * by - bx * ay;
    if (!(std::abs(det) > 1e-12f)) return std::numeric_limits<float>::infinity();
    // Its inverse takes a step of one pixel to texels.
    const float ix = std::hypot(by / det, -ay / det), iy = std::hypot(-bx / det, ax / det);
    return std::max(ix, iy);
}

// Whether an upright quad shows each texel on one pixel, its centre on the pixel's centre (either
// way round along each axis), within a thousandth of a texel: there bilinear filtering reads
// the texel itself, and so does nearest sampling.
template <class V>
bool showsTexelsOnPixelCentres(const QuadCorners<V>& q, int w, int h) {
    constexpr float kSlack = 1e-3f;
    const auto axis = [](float screen0, float screen1, float t0, float t1, int size) {
        const float texels = (t1 - t0) * static_cast<float>(size), pixels = screen1 - screen0;
        if (std::abs(std::abs(pixels) - texels) > kSlack) return false;
        const float offset = t0 * static_cast<float>(size) - (pixels > 0 ? screen0 : -screen0);
        return std::abs(offset - std::round(offset)) <= kSlack;
    };
    return axis(q.c[0].x, q.c[1].x, q.u0, q.u1, w) && axis(q.c[0].y, q.c[2].y, q.v0, q.v1, h);
}

// What a cell of a texture shows once sampled with bilinear filtering at level 0.
enum AlphaClass : std::uint8_t { Transparent = 0, Opaque = 1, Blended = 2 };
constexpr int AlphaCell = 8;  // texels on a side

// Screen pixels² below which a quad is drawn whole: cutting it would save little.
constexpr float MinSplitArea = 128.0f * 128.0f;

}  // namespace

void Renderer::drawGraphic(Graphic& g, const Affine2D& world, float alpha) {
    if (invisible(g, alpha)) return;
    if (auto* text = dynamic_cast<Text*>(&g)) {
        Color c = text->color;
        c.a *= alpha;
        emitText(*text, world, c);
        return;
    }
    const auto first = static_cast<std::uint32_t>(frameVertices_.size());
    Emitted e;
    if (!emitGraphic(g, world, alpha, frameVertices_, e)) {
        frameVertices_.resize(first);
        return;
    }
    const bool levelZero = e.gpu && e.gpu->mipmapped && drawnAtLevelZero(first, *e.gpu);
    if (!e.opaque && e.source && plainShader(g) && addSplitByAlpha(first, e, g.drawnMaterial(), levelZero)) return;
    addElement(first, e.texture, g.drawnMaterial(), e.opaque, levelZero, e.textureWidth, e.textureHeight);
    noteCover(g, world, first, e);
}

void Renderer::noteCover(const Graphic& g, const Affine2D& world, std::uint32_t first, const Emitted& e) {
    // One opaque upright quad over the whole target, unclipped: nothing drawn before shows. It
    // covers the target when it covers every pixel's centre (a stage scaled to the frame ends a
    // rounding error inside its edges).
    const Element& el = elements_.back();
    if (e.opaque && el.count == 4 && upright(world) && !clipsTarget() && stencilDepth_ == 0 && el.x0 < 0.5f &&
        el.y0 < 0.5f && el.x1 > static_cast<float>(width_) - 0.5f && el.y1 > static_cast<float>(height_) - 0.5f) {
        const Vertex& v = frameVertices_[first];
        cover_ = {static_cast<int>(ops_.size()) - 1, static_cast<std::uint32_t>(elements_.size()) - 1, e.plain,
                  Color{v.r / 255.0f, v.g / 255.0f, v.b / 255.0f, v.a / 255.0f}};
        bool flipped = false;
        if (!e.plain && plainShader(g) && copiesPixelForPixel(first, e, flipped)) {
            cover_.copy = e.texture;
            cover_.flipped = flipped;
        }
    }
}

bool Renderer::drawnAtLevelZero(std::uint32_t first, const GpuTexture& gpu) const {
    if (frameVertices_.size() - first != 4) return false;
    QuadCorners<Vertex> q;
    // Up to a hundredth over one texel a pixel: mipmapping would mix in level 1 by under 1.5 %.
    return quadCorners(&frameVertices_[first], q) && texelsPerPixel(q, gpu.width, gpu.height) <= 1.01f;
}

const std::vector<std::uint8_t>& Renderer::alphaCells(GpuTexture& gpu, const Texture2D& t) {
    if (!gpu.alphaCells.empty() && gpu.alphaCellsVersion == gpu.version) return gpu.alphaCells;
    const int w = t.width(), h = t.height();
    const int cols = (w + AlphaCell - 1) / AlphaCell, rows = (h + AlphaCell - 1) / AlphaCell;
    // Each cell's lowest and highest alpha...
    std::vector<std::uint8_t> low(static_cast<std::size_t>(cols) * rows, 255), high(low.size(), 0);
    const std::uint8_t* px = t.pixels().data();
    for (int y = 0; y < h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y / AlphaCell) * cols;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t a = px[(static_cast<std::size_t>(y) * w + x) * 4 + 3];
            const std::size_t cell = row + static_cast<std::size_t>(x / AlphaCell);
            low[cell] = std::min(low[cell], a);
            high[cell] = std::max(high[cell], a);
        }
    }
    // ...and with its neighbours: bilinear sampling inside a cell reads up to one texel beyond it.
    gpu.alphaCells.assign(low.size(), Blended);
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            std::uint8_t lo = 255, hi = 0;
            for (int ny = std::max(0, cy - 1); ny <= std::min(rows - 1, cy + 1); ++ny)
                for (int nx = std::max(0, cx - 1); nx <= std::min(cols - 1, cx + 1); ++nx) {
                    const std::size_t n = static_cast<std::size_t>(ny) * cols + nx;
                    lo = std::min(lo, low[n]);
                    hi = std::max(hi, high[n]);
                }
            std::uint8_t& c = gpu.alphaCells[static_cast<std::size_t>(cy) * cols + cx];
            c = lo == 255 ? Opaque : hi == 0 ? Transparent : Blended;
        }
    gpu.alphaCellsVersion = gpu.version;
    return gpu.alphaCells;
}

bool Renderer::addSplitByAlpha(std::uint32_t first, const Emitted& e, const Material* material, bool levelZero) {
    if (!options_.splitByAlpha || !e.gpu || !e.source || e.gpu->opaque || frameVertices_.size() - first != 4)
        return false;
    GpuTexture& gpu = *e.gpu;
    const int w = gpu.width, h = gpu.height;
    // Cells are of the picture as uploaded: one scaled down to fit the GPU is drawn whole.
    if (w != e.source->width() || h != e.source->height() || (gpu.mipmapped && !levelZero)) return false;
    // Upright only: a turned quad's cut edges could not meet exactly where one part's corner
    // lies along another's side, and a pixel there would be drawn twice or not at all.
    QuadCorners<Vertex> q;
    if (!quadCorners(&frameVertices_[first], q) || !q.upright()) return false;
    const float area =
        std::abs((q.c[1].x - q.c[0].x) * (q.c[2].y - q.c[0].y) - (q.c[2].x - q.c[0].x) * (q.c[1].y - q.c[0].y));
    if (area < MinSplitArea) return false;
    const std::vector<std::uint8_t>& cells = alphaCells(gpu, *e.source);
    const int cols = (w + AlphaCell - 1) / AlphaCell, rows = (h + AlphaCell - 1) / AlphaCell;
    const auto cellRange = [](float from, float to, int size, int count) {
        const int a =
            std::clamp(static_cast<int>(std::floor(from * static_cast<float>(size) / AlphaCell)), 0, count - 1);
        const int b = std::clamp(static_cast<int>(std::ceil(to * static_cast<float>(size) / AlphaCell)), a + 1, count);
        return std::pair{a, b};
    };
    const auto [cFrom, cTo] = cellRange(q.u0, q.u1, w, cols);
    const auto [rFrom, rTo] = cellRange(q.v0, q.v1, h, rows);
    const int c0 = cFrom, c1 = cTo, r0 = rFrom, r1 = rTo;
    // A cell's edge in texture coordinates, the quad's own at its ends.
    const auto uAt = [&](int c) {
        return c == c0 ? q.u0 : c == c1 ? q.u1 : static_cast<float>(c * AlphaCell) / static_cast<float>(w);
    };
    const auto vAt = [&](int r) {
        return r == r0 ? q.v0 : r == r1 ? q.v1 : static_cast<float>(r * AlphaCell) / static_cast<float>(h);
    };
    const bool opaqueColour = q.c[0].a == 255;
    const auto classOf = [&](int cx, int cy) {
        const std::uint8_t c = cells[static_cast<std::size_t>(cy) * cols + cx];
        return c == Opaque && !opaqueColour ? Blended : c;
    };

    // Runs of one class along each row of cells, merged with the same run of the rows above.
    struct Run {
        int c0, c1, r0, r1;
        std::uint8_t kind;
    };
    std::vector<Run> done, open, next;
    for (int r = r0; r < r1; ++r) {
        next.clear();
        for (int c = c0; c < c1;) {
            const std::uint8_t kind = classOf(c, r);
            int end = c + 1;
            while (end < c1 && classOf(end, r) == kind) ++end;
            if (kind != Transparent) next.push_back(Run{c, end, r, r + 1, kind});
            c = end;
        }
        for (Run& n : next) {
            const auto above = std::find_if(open.begin(), open.end(), [&](const Run& o) {
                return o.c0 == n.c0 && o.c1 == n.c1 && o.kind == n.kind;
            });
            if (above != open.end()) {
                n.r0 = above->r0;
                above->kind = Transparent;  // taken over
            }
        }
        for (const Run& o : open)
            if (o.kind != Transparent) done.push_back(o);
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());

    splitVertices_.clear();
    const Vertex colour = q.c[0];
    const auto emit = [&](std::uint8_t kind) {
        for (const Run& run : done) {
            if (run.kind != kind) continue;
            const float u0 = uAt(run.c0), u1 = uAt(run.c1), v0 = vAt(run.r0), v1 = vAt(run.r1);
            for (const auto& [u, v] : {std::pair{u0, v0}, std::pair{u0, v1}, std::pair{u1, v1}, std::pair{u1, v0}}) {
                Vertex vertex = colour;
                std::tie(vertex.x, vertex.y) = q.at(u, v);
                vertex.u = u;
                vertex.v = v;
                splitVertices_.push_back(vertex);
            }
        }
    };
    frameVertices_.resize(first);
    emit(Opaque);
    if (!splitVertices_.empty()) {
        frameVertices_.insert(frameVertices_.end(), splitVertices_.begin(), splitVertices_.end());
        addElement(first, e.texture, material, true, levelZero, e.textureWidth, e.textureHeight);
    }
    splitVertices_.clear();
    emit(Blended);
    if (!splitVertices_.empty()) {
        const auto at = static_cast<std::uint32_t>(frameVertices_.size());
        frameVertices_.insert(frameVertices_.end(), splitVertices_.begin(), splitVertices_.end());
        addElement(at, e.texture, material, false, levelZero, e.textureWidth, e.textureHeight);
    }
    return true;
}

bool Renderer::copiesPixelForPixel(std::uint32_t first, const Emitted& e, bool& flipped) const {
    if (e.textureWidth != width_ || e.textureHeight != height_) return false;
    const auto w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Within a thousandth of a pixel: the sampled picture would be the texture's own pixels.
    constexpr float kSlack = 1e-3f;
    bool upward = true, downward = true;
    for (std::uint32_t i = first; i < first + 4; ++i) {
        const Vertex& v = frameVertices_[i];
        if ((v.r & v.g & v.b & v.a) != 255) return false;
        const bool onCorner = (std::abs(v.x) <= kSlack || std::abs(v.x - w) <= kSlack) &&
                              (std::abs(v.y) <= kSlack || std::abs(v.y - h) <= kSlack);
        if (!onCorner || std::abs(v.u * w - v.x) > kSlack) return false;
        upward = upward && std::abs(v.v * h - v.y) <= kSlack;
        downward = downward && std::abs((1 - v.v) * h - v.y) <= kSlack;
    }
    if (!upward && !downward) return false;
    flipped = downward;
    return true;
}

Renderer::Sampling Renderer::samplingOf(std::uint32_t first, std::uint32_t count, int textureWidth,
                                        int textureHeight) const {
    if (!options_.cheapSampling) return Sampling::Tinted;
    for (std::uint32_t i = first; i < first + count; ++i) {
        const Vertex& v = frameVertices_[i];
        if ((v.r & v.g & v.b & v.a) != 255) return Sampling::Tinted;
    }
    if (textureWidth <= 0 || textureHeight <= 0 || count % 4 != 0) return Sampling::White;
    for (std::uint32_t q = first; q < first + count; q += 4) {
        QuadCorners<Vertex> corners;
        if (!quadCorners(&frameVertices_[q], corners) || !corners.upright() ||
            !showsTexelsOnPixelCentres(corners, textureWidth, textureHeight))
            return Sampling::White;
    }
    return Sampling::PixelForPixel;
}

void Renderer::addElement(std::uint32_t first, unsigned texture, const Material* material, bool opaque, bool levelZero,
                          int textureWidth, int textureHeight) {
    const auto count = static_cast<std::uint32_t>(frameVertices_.size()) - first;
    const Sampling sampling = samplingOf(first, count, textureWidth, textureHeight);
    Element e{first, count, texture, material, opaque, levelZero, sampling, 0, 0, 0, 0, 0, 0};
    e.x0 = e.x1 = frameVertices_[first].x;
    e.y0 = e.y1 = frameVertices_[first].y;
    for (std::uint32_t i = first + 1; i < first + count; ++i) {
        const Vertex& v = frameVertices_[i];
        e.x0 = std::min(e.x0, v.x);
        e.x1 = std::max(e.x1, v.x);
        e.y0 = std::min(e.y0, v.y);
        e.y1 = std::max(e.y1, v.y);
    }
    // Opaque and blended quads of one texture go out in separate draws: blending costs a
    // software rasteriser several times what a plain write does.
    const Key k{texture, material, opaque, levelZero, sampling};
    const auto key = std::find(keys_.begin(), keys_.end(), k);
    e.key = static_cast<int>(key - keys_.begin());
    if (key == keys_.end()) keys_.push_back(k);
    if (ops_.empty() || ops_.back().kind != OpKind::Elements)
        ops_.push_back(Op{OpKind::Elements, static_cast<std::uint32_t>(elements_.size()), 0, {}, 0, nullptr});
    ++ops_.back().count;
    elements_.push_back(e);
}

bool Renderer::emitGraphic(Graphic& g, const Affine2D& world, float alpha, std::vector<Vertex>& out, Emitted& emitted) {
    Color c = g.color;
    c.a *= alpha;
    const bool opaqueColour = plainShader(g) && toByte(c.a) == 255;
    if (auto* img = dynamic_cast<Image*>(&g)) {
        const Sprite* sprite = img->sprite && img->sprite->texture ? img->sprite.get() : whiteSprite_.get();
        if (sprite->texture->isDestroyed() || sprite->texture->width() <= 0) return false;
        GpuTexture& gpu = textureFor(*sprite->texture);
        emitted.texture = gpu.id;
        emitted.textureWidth = gpu.width;
        emitted.textureHeight = gpu.height;
        emitted.source = sprite->texture.get();
        emitted.gpu = &gpu;
        // The white sprite sits in the atlas, drawn from its opaque middle.
        emitted.plain = sprite == whiteSprite_.get();
        emitted.opaque = opaqueColour && (emitted.plain || gpu.opaque);
        const std::size_t before = out.size();
        emitImage(*img, *sprite, world, c, out);
        return out.size() > before;
    }
    if (auto* raw = dynamic_cast<RawImage*>(&g)) {
        if (!raw->texture || raw->texture->isDestroyed() || raw->texture->width() <= 0) return false;
        GpuTexture& gpu = textureFor(*raw->texture);
        emitted.texture = gpu.id;
        emitted.textureWidth = gpu.width;
        emitted.textureHeight = gpu.height;
        emitted.source = raw->texture.get();
        emitted.gpu = &gpu;
        emitted.opaque = opaqueColour && gpu.opaque;
        const Rect r = graphicRect(g);
        const Rect& uv = raw->uvRect;
        QuadWriter w{world, toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
        w.quad(out, r.xMin(), r.yMin(), r.xMax(), r.yMax(), uv.x, 1 - uv.y, uv.x + uv.width, 1 - (uv.y + uv.height));
        return true;
    }
    return emitMesh(g, world, c, out, emitted);
}

bool Renderer::emitMesh(Graphic& g, const Affine2D& world, Color c, std::vector<Vertex>& out, Emitted& emitted) {
    mesh_.clear();
    if (!g.populateMesh(mesh_)) return false;
    const bool textured = mesh_.texture && !mesh_.texture->isDestroyed() && mesh_.texture->width() > 0;
    emitted.texture = textureFor(textured ? *mesh_.texture : *white_).id;
    emitted.opaque = false;  // its corners' colours are its own
    // Untextured quads sample the white sprite's opaque middle.
    const float wu = (static_cast<float>(whiteSprite_->rect.x) + static_cast<float>(whiteSprite_->rect.width) / 2) /
                     static_cast<float>(white_->width());
    const float wv = (static_cast<float>(whiteSprite_->rect.y) + static_cast<float>(whiteSprite_->rect.height) / 2) /
                     static_cast<float>(white_->height());
    // One element is one draw call at most (16-bit indices): the quads past that are left out.
    const std::size_t count = std::min(mesh_.quadCount(), static_cast<std::size_t>(MaxQuadsPerDraw)) * 4;
    const float tr = std::clamp(c.r, 0.0f, 1.0f), tg = std::clamp(c.g, 0.0f, 1.0f), tb = std::clamp(c.b, 0.0f, 1.0f),
                ta = std::clamp(c.a, 0.0f, 1.0f);
    auto tint = [](std::uint8_t v, float t) { return static_cast<std::uint8_t>(std::lround(v * t)); };
    for (std::size_t i = 0; i < count; ++i) {
        const MeshVertex& v = mesh_.vertices[i];
        out.push_back(Vertex{world.a * v.x + world.c * v.y + world.tx, world.b * v.x + world.d * v.y + world.ty,
                             textured ? v.u : wu, textured ? 1 - v.v : wv, tint(v.r, tr), tint(v.g, tg), tint(v.b, tb),
                             tint(v.a, ta)});
    }
    return count > 0;
}

void Renderer::emitImage(Image& img, const Sprite& sprite, const Affine2D& world, Color c, std::vector<Vertex>& out) {
    Rect r = graphicRect(img);
    // Texture coordinates of the sprite's part of its texture; the code below works in 0..1
    // over the sprite (u left to right, v top to bottom) and maps through these.
    const Texture2D& tex = *sprite.texture;
    const float texW = static_cast<float>(tex.width()), texH = static_cast<float>(tex.height());
    const SpriteRect& sr = sprite.rect;
    const bool part = sr.width > 0 && sr.height > 0;
    const float su0 = part ? static_cast<float>(sr.x) / texW : 0,
                su1 = part ? static_cast<float>(sr.x + sr.width) / texW : 1;
    const float sv0 = part ? static_cast<float>(sr.y) / texH : 0,
                sv1 = part ? static_cast<float>(sr.y + sr.height) / texH : 1;
    struct Mapped : QuadWriter {
        float su0, su1, sv0, sv1;
        void quad(std::vector<Vertex>& o, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                  float v1) const {
            QuadWriter::quad(o, x0, y0, x1, y1, su0 + (su1 - su0) * u0, sv0 + (sv1 - sv0) * v0, su0 + (su1 - su0) * u1,
                             sv0 + (sv1 - sv0) * v1);
        }
        // Four points over the rectangle r, the sprite stretched over it.
        void corners(std::vector<Vertex>& o, const Rect& r, const std::array<UnitPoint, 4>& p) const {
            for (const UnitPoint& q : p)
                corner(o, r.x + q.x * r.width, r.y + q.y * r.height, su0 + (su1 - su0) * q.x,
                       sv0 + (sv1 - sv0) * (1 - q.y));
        }
    };
    const Mapped w{{world, toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}, su0, su1, sv0, sv1};
    const bool hasSprite = img.sprite && img.sprite->texture;
    if (img.preserveAspect && hasSprite && img.type != ImageType::Sliced)
        r = fitAspect(r, static_cast<float>(sprite.width()) / static_cast<float>(sprite.height()));

    if (img.type == ImageType::Sliced && hasSprite) {
        const SpriteBorder& b = sprite.border;
        const float tw = static_cast<float>(sprite.width()), th = static_cast<float>(sprite.height());
        float L = b.left, R = b.right, B = b.bottom, T = b.top;
        if (L + R > r.width && L + R > 0) {
            const float s = r.width / (L + R);
            L *= s;
            R *= s;
        }
        if (B + T > r.height && B + T > 0) {
            const float s = r.height / (B + T);
            B *= s;
            T *= s;
        }
        const float xs[4] = {r.xMin(), r.xMin() + L, r.xMax() - R, r.xMax()};
        const float us[4] = {0, b.left / tw, 1 - b.right / tw, 1};
        const float ys[4] = {r.yMin(), r.yMin() + B, r.yMax() - T, r.yMax()};
        const float vs[4] = {1, 1 - b.bottom / th, b.top / th, 0};
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < 3; ++ix) {
                if (xs[ix + 1] <= xs[ix] || ys[iy + 1] <= ys[iy]) continue;
                w.quad(out, xs[ix], ys[iy], xs[ix + 1], ys[iy + 1], us[ix], vs[iy], us[ix + 1], vs[iy + 1]);
            }
        return;
    }
    float x0 = r.xMin(), x1 = r.xMax(), y0 = r.yMin(), y1 = r.yMax();
    float u0 = 0, u1 = 1, v0 = 1, v1 = 0;  // v at the bottom and at the top edge
    if (img.type == ImageType::Filled) {
        const float f = std::clamp(img.fillAmount, 0.0f, 1.0f);
        if (f <= 0) return;
        if (img.fillMethod == FillMethod::Radial90 || img.fillMethod == FillMethod::Radial180 ||
            img.fillMethod == FillMethod::Radial360) {
            emitRadialFill(img.fillMethod, img.fillOrigin, img.fillClockwise, f,
                           [&](const std::array<UnitPoint, 4>& p) { w.corners(out, r, p); });
            return;
        }
        if (img.fillMethod == FillMethod::Horizontal) {
            if (img.fillOrigin == 0) {
                x1 = x0 + (x1 - x0) * f;
                u1 = f;
            } else {
                x0 = x1 - (x1 - x0) * f;
                u0 = 1 - f;
            }
        } else {
            if (img.fillOrigin == 0) {
                y1 = y0 + (y1 - y0) * f;
                v1 = 1 - f;
            } else {
                y0 = y1 - (y1 - y0) * f;
                v0 = f;
            }
        }
    }
    w.quad(out, x0, y0, x1, y1, u0, v0, u1, v1);
}

void Renderer::emitText(Text& t, const Affine2D& world, Color c) {
    if (t.text.empty() || c.a <= 0) return;
    TextMesh& mesh = TextLayout::meshFor(t, graphicRect(t), scaleY(world));
    if (mesh.quads.empty()) return;
    QuadWriter w{world, toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
    const auto& pages = mesh.font->pages();
    const Material* material = t.drawnMaterial();
    // One element per run of glyphs on the same atlas page (letters hidden by their looks leave
    // a run without vertices, which adds nothing).
    int page = mesh.quads.front().page;
    auto first = static_cast<std::uint32_t>(frameVertices_.size());
    auto endRun = [&] {
        if (frameVertices_.size() > first)
            addElement(first, textureFor(*pages[static_cast<std::size_t>(page)]).id, material, false);
    };
    for (const GlyphQuad& q : mesh.quads) {
        if (q.page != page) {
            endRun();
            page = q.page;
            first = static_cast<std::uint32_t>(frameVertices_.size());
        }
        if (q.letter < 0 || static_cast<std::size_t>(q.letter) >= t.letterLooks.size()) {
            w.quad(frameVertices_, q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1);
            continue;
        }
        // A letter with a look of its own: faded, scaled about its centre and moved.
        const LetterLook& look = t.letterLooks[static_cast<std::size_t>(q.letter)];
        const std::uint8_t a = toByte(c.a * look.alpha);
        if (a == 0) continue;
        const float cx = (q.x0 + q.x1) / 2 + look.offset.x, cy = (q.y0 + q.y1) / 2 + look.offset.y;
        const float hw = (q.x1 - q.x0) / 2 * look.scale, hh = (q.y1 - q.y0) / 2 * look.scale;
        QuadWriter{world, w.r, w.g, w.b, a}.quad(frameVertices_, cx - hw, cy - hh, cx + hw, cy + hh, q.u0, q.v0, q.u1,
                                                 q.v1);
    }
    endRun();
}

bool Renderer::clipsToRectangle(const Graphic* g, const Affine2D& world) const {
    if (!upright(world)) return false;
    if (!g) return true;
    // A raw image without a texture draws nothing, so as a mask it is its rectangle.
    if (const auto* raw = dynamic_cast<const RawImage*>(g))
        return plainShader(*g) && (!raw->texture || raw->texture->isDestroyed() || raw->texture->width() <= 0);
    const auto* img = dynamic_cast<const Image*>(g);
    if (!img || !plainShader(*g)) return false;
    const bool hasSprite = img->sprite && img->sprite->texture;
    const bool white = !hasSprite || img->sprite == whiteSprite_;
    return white && img->type != ImageType::Filled && !(img->preserveAspect && hasSprite);
}

void Renderer::pushMask(Graphic* g, GameObject& obj, const Affine2D& world, float alpha, bool showGraphic) {
    if (static_cast<int>(masks_.size()) <= maskCount_) masks_.emplace_back();
    MaskState& m = masks_[static_cast<std::size_t>(maskCount_++)];
    m.scissor = clipsToRectangle(g, world);
    m.material = g ? g->drawnMaterial() : nullptr;
    m.first = static_cast<std::uint32_t>(frameVertices_.size());
    Emitted e;
    const bool drawn = g && emitGraphic(*g, world, alpha, frameVertices_, e);
    // The graphic as it looks (clipped by the masks around it)...
    const bool shown = drawn && showGraphic && !invisible(*g, alpha);
    if (shown) {
        addElement(m.first, e.texture, m.material, e.opaque, false, e.textureWidth, e.textureHeight);
        noteCover(*g, world, m.first, e);
    }

    if (m.scissor) {
        // ...and an upright rectangle of its own: its pixels on screen are the scissor box.
        if (!shown) frameVertices_.resize(m.first);
        m.outer = scissor_;
        const Rect r = g ? graphicRect(*g) : RectTransform::rectOf(&obj);
        const float xa = world.a * r.xMin() + world.tx, xb = world.a * r.xMax() + world.tx;
        const float ya = world.d * r.yMin() + world.ty, yb = world.d * r.yMax() + world.ty;
        ScissorBox box{true, pixelEdge(std::min(xa, xb), width_), pixelEdge(std::min(ya, yb), height_),
                       pixelEdge(std::max(xa, xb), width_), pixelEdge(std::max(ya, yb), height_)};
        if (scissor_.on) {
            box.x0 = std::max(box.x0, scissor_.x0);
            box.y0 = std::max(box.y0, scissor_.y0);
            box.x1 = std::min(box.x1, scissor_.x1);
            box.y1 = std::min(box.y1, scissor_.y1);
        }
        scissor_ = box;
        ops_.push_back(Op{OpKind::Scissor, 0, 0, box, 0, nullptr});
        return;
    }
    if (drawn) {
        // ...and its shape, whatever its colour: only the texture's transparent parts cut (a
        // copy when the graphic's own quads are drawn as they look).
        const auto size = static_cast<std::uint32_t>(frameVertices_.size()) - m.first;
        if (shown) {
            for (std::uint32_t i = m.first; i < m.first + size; ++i) {
                const Vertex v = frameVertices_[i];
                frameVertices_.push_back(v);
            }
            m.first += size;
        }
        for (std::uint32_t i = m.first; i < m.first + size; ++i) frameVertices_[i].a = 255;
        m.texture = e.texture;
    } else {
        // No graphic of its own: the mask is its rectangle.
        frameVertices_.resize(m.first);
        m.texture = textureFor(*white_).id;
        m.material = nullptr;
        const Rect r = RectTransform::rectOf(&obj);
        const float u0 = static_cast<float>(whiteSprite_->rect.x) / static_cast<float>(white_->width());
        const float u1 =
            static_cast<float>(whiteSprite_->rect.x + whiteSprite_->rect.width) / static_cast<float>(white_->width());
        const float v0 = static_cast<float>(whiteSprite_->rect.y) / static_cast<float>(white_->height());
        const float v1 =
            static_cast<float>(whiteSprite_->rect.y + whiteSprite_->rect.height) / static_cast<float>(white_->height());
        QuadWriter{world, 255, 255, 255, 255}.quad(frameVertices_, r.xMin(), r.yMin(), r.xMax(), r.yMax(), u0, v1, u1,
                                                   v0);
    }
    m.count = static_cast<std::uint32_t>(frameVertices_.size()) - m.first;
    ++stencilDepth_;
    ++stencilMasksGathered_;
    ops_.push_back(Op{OpKind::StencilPush, m.first, m.count, {}, m.texture, m.material});
}

void Renderer::popMask() {
    MaskState& m = masks_[static_cast<std::size_t>(--maskCount_)];
    if (m.scissor) {
        scissor_ = m.outer;
        ops_.push_back(Op{OpKind::Scissor, 0, 0, m.outer, 0, nullptr});
        return;
    }
    --stencilDepth_;
    ops_.push_back(Op{OpKind::StencilPop, m.first, m.count, {}, m.texture, m.material});
}

void Renderer::submitFrame() {
    stats_ = {};
    stats_.stencilMasks = stencilMasksGathered_;
    draws_.clear();
    drawVertices_.clear();
    // Everything before the last covering quad is hidden by it; a plain one is the clear colour.
    std::size_t startOp = 0;
    std::uint32_t skipUntil = 0;  // elements before this one are not drawn
    Color clear = clearColor;
    if (cover_.op >= 0) {
        startOp = static_cast<std::size_t>(cover_.op);
        skipUntil = cover_.element + (cover_.plain || cover_.copy ? 1 : 0);
        if (cover_.plain) clear = cover_.colour;
    }
    for (std::size_t i = startOp; i < ops_.size(); ++i) {
        const Op& op = ops_[i];
        switch (op.kind) {
        case OpKind::Elements: {
            const std::uint32_t from = std::max(op.first, skipUntil), end = op.first + op.count;
            if (from < end) batchElements(from, end - from);
            break;
        }
        case OpKind::Scissor: draws_.push_back(Draw{OpKind::Scissor, 0, 0, 0, nullptr, false, op.box}); break;
        case OpKind::StencilPush:
        case OpKind::StencilPop: {
            const auto first = static_cast<std::uint32_t>(drawVertices_.size());
            drawVertices_.insert(drawVertices_.end(), frameVertices_.begin() + op.first,
                                 frameVertices_.begin() + op.first + op.count);
            draws_.push_back(Draw{op.kind, first, op.count, op.texture, op.material, false, {}});
            break;
        }
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    stencilTarget_ = false;
    stencilDepth_ = 0;
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    scissor_ = {};
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (cover_.copy) {
        copyIntoTarget(cover_.copy, cover_.flipped);
    } else {
        glClearColor(clear.r, clear.g, clear.b, clear.a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glEnable(GL_BLEND);
    blending_ = true;
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    // Someone else may have used the context since the last frame.
    currentProgram_ = 0;
    boundTexture_ = 0;
    glBindSampler(0, 0);
    samplerBound_ = 0;

    // A still frame sends the same vertices as the last one: the buffer has them already.
    const std::size_t bytes = drawVertices_.size() * sizeof(Vertex);
    if (drawVertices_.size() != uploadedVertices_.size() ||
        (bytes > 0 && std::memcmp(drawVertices_.data(), uploadedVertices_.data(), bytes) != 0)) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), drawVertices_.data(), GL_STREAM_DRAW);
        uploadedVertices_ = drawVertices_;
    }
    attribBase_ = UINT32_MAX;
    for (const Draw& d : draws_) execute(d);
    if (stencilTarget_) useStencilTarget(false);
    setScissor({});
    if (samplerBound_ != 0) {
        glBindSampler(0, 0);
        samplerBound_ = 0;
    }
}

void Renderer::batchElements(std::uint32_t first, std::uint32_t count) {
    // Depths: an element is drawn after each earlier one that it overlaps, except one of its own
    // texture and material, which the same draw call keeps in order. Elements of one depth do
    // not overlap unless they share texture and material, so any order of them looks the same.
    int deepest = 0;
    for (std::uint32_t i = first; i < first + count; ++i) {
        Element& e = elements_[i];
        e.depth = 0;
        const std::uint32_t from = i - first > OverlapWindow ? i - OverlapWindow : first;
        if (from > first) e.depth = deepest + 1;
        for (std::uint32_t j = from; j < i; ++j) {
            const Element& o = elements_[j];
            if (o.x0 < e.x1 && e.x0 < o.x1 && o.y0 < e.y1 && e.y0 < o.y1)
                e.depth = std::max(e.depth, o.depth + (o.key == e.key ? 0 : 1));
        }
        deepest = std::max(deepest, e.depth);
    }
    order_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) order_[i] = first + i;
    std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Element &x = elements_[a], &y = elements_[b];
        if (x.depth != y.depth) return x.depth < y.depth;
        if (x.key != y.key) return x.key < y.key;
        return a < b;
    });
    Draw* open = nullptr;
    for (std::uint32_t index : order_) {
        const Element& e = elements_[index];
        if (!open || open->key != e.key || (open->count + e.count) / 4 > static_cast<std::uint32_t>(MaxQuadsPerDraw)) {
            draws_.push_back(Draw{OpKind::Elements,
                                  static_cast<std::uint32_t>(drawVertices_.size()),
                                  0,
                                  e.texture,
                                  e.material,
                                  false,
                                  {},
                                  e.levelZero,
                                  e.key,
                                  e.sampling});
            open = &draws_.back();
        }
        drawVertices_.insert(drawVertices_.end(), frameVertices_.begin() + e.first,
                             frameVertices_.begin() + e.first + e.count);
        open->count += e.count;
        open->blend = open->blend || !e.opaque;
        if (!e.opaque)
            for (std::uint32_t q = e.first; q + 4 <= e.first + e.count; q += 4) {
                float x0 = frameVertices_[q].x, x1 = x0, y0 = frameVertices_[q].y, y1 = y0;
                for (std::uint32_t k = q + 1; k < q + 4; ++k) {
                    x0 = std::min(x0, frameVertices_[k].x);
                    x1 = std::max(x1, frameVertices_[k].x);
                    y0 = std::min(y0, frameVertices_[k].y);
                    y1 = std::max(y1, frameVertices_[k].y);
                }
                const float w = std::min(x1, static_cast<float>(width_)) - std::max(x0, 0.0f);
                const float h = std::min(y1, static_cast<float>(height_)) - std::max(y0, 0.0f);
                if (w > 0 && h > 0) stats_.blendedPixels += static_cast<double>(w) * h;
            }
    }
}

void Renderer::execute(const Draw& d) {
    switch (d.kind) {
    case OpKind::Elements:
        drawVertices(d.first, d.count, d.texture, d.material, -1.0f, d.blend, d.levelZero, d.sampling);
        break;
    case OpKind::Scissor: setScissor(d.box); break;
    case OpKind::StencilPush:
    case OpKind::StencilPop: {
        const bool push = d.kind == OpKind::StencilPush;
        if (push && stencilDepth_ == 0) {
            // The first stencil mask of a run: attach the stencil, starting from zero.
            useStencilTarget(true);
            const ScissorBox box = scissor_;
            setScissor({});
            glStencilMask(0xFF);
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);
            setScissor(box);
            glEnable(GL_STENCIL_TEST);
        }
        // Inside the masks around it: one more (this shape) or one less (this shape ends).
        glStencilFunc(GL_EQUAL, stencilDepth_, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, push ? GL_INCR : GL_DECR);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawVertices(d.first, d.count, d.texture, d.material, 0.01f, false);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        stencilDepth_ += push ? 1 : -1;
        glStencilFunc(GL_EQUAL, stencilDepth_, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        if (stencilDepth_ == 0) {
            glDisable(GL_STENCIL_TEST);
            useStencilTarget(false);
        }
        break;
    }
    }
}

void Renderer::useStencilTarget(bool on) {
    glBindFramebuffer(GL_FRAMEBUFFER, on ? stencilFramebuffer_ : framebuffer_);
    stencilTarget_ = on;
}

void Renderer::drawVertices(std::uint32_t first, std::uint32_t count, unsigned texture, const Material* material,
                            float alphaClip, bool blend, bool levelZero, Sampling sampling) {
    if (count == 0) return;
    const bool clip = alphaClip >= 0;
    Program& p = programFor(material, clip, sampling);
    // Nearest sampling only where the default shader draws: an effect shader may sample
    // elsewhere than at the texel it shows.
    const bool nearest =
        sampling == Sampling::PixelForPixel && (!material || material->shader == Material::DefaultShader);
    const unsigned sampler = nearest ? nearestSampler_ : levelZero ? levelZeroSampler_ : 0;
    if (sampler != samplerBound_) {
        glBindSampler(0, sampler);
        samplerBound_ = sampler;
    }
    if (nearest) ++stats_.nearestDraws;
    if (p.id != currentProgram_) {
        glUseProgram(p.id);
        currentProgram_ = p.id;
    }
    if (p.screenWidth != width_ || p.screenHeight != height_) {
        glUniform2f(p.screen, static_cast<float>(width_), static_cast<float>(height_));
        p.screenWidth = width_;
        p.screenHeight = height_;
    }
    if (clip) glUniform1f(p.alphaClip, alphaClip);
    if (blend != blending_) {
        if (blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        blending_ = blend;
    }
    glUniform1i(p.mainTex, 0);  // a material's texture may have taken the name
    // Uniforms keep their values between draws: a property this material lacks takes its default.
    for (const Program::Default& d : p.defaults) {
        if (material && material->hasProperty(d.name)) continue;
        if (d.size == 1)
            glUniform1f(d.location, d.value[0]);
        else
            glUniform4f(d.location, d.value[0], d.value[1], d.value[2], d.value[3]);
    }
    if (material) {
        for (auto& [name, value] : material->floats()) glUniform1f(p.uniform(name), value);
        for (auto& [name, col] : material->colors()) glUniform4f(p.uniform(name), col.r, col.g, col.b, col.a);
        int unit = 1;
        for (auto& [name, tex] : material->textures()) {
            if (!tex || tex->isDestroyed() || tex->width() <= 0) continue;
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textureFor(*tex).id);
            glUniform1i(p.uniform(name), unit);
            ++unit;
        }
        glActiveTexture(GL_TEXTURE0);
    }
    if (texture != boundTexture_) {
        glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture_ = texture;
    }
    // Quad indices reach 65536 vertices from where the attributes start: move the start when a
    // draw would reach past that.
    if (attribBase_ == UINT32_MAX || first < attribBase_ || first + count - attribBase_ > MaxQuadsPerDraw * 4u) {
        attribBase_ = first;
        const auto at = [&](std::size_t offset) {
            return reinterpret_cast<void*>(static_cast<std::size_t>(first) * sizeof(Vertex) + offset);
        };
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, x)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, u)));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), at(offsetof(Vertex, r)));
    }
    const auto quads = static_cast<GLsizei>(count / 4);
    const std::size_t indexOffset = static_cast<std::size_t>(first - attribBase_) / 4 * 6 * sizeof(std::uint16_t);
    glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(indexOffset));
    ++stats_.drawCalls;
    stats_.quads += quads;
}

void Renderer::setScissor(const ScissorBox& box) {
    if (box.on) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(box.x0, box.y0, std::max(0, box.x1 - box.x0), std::max(0, box.y1 - box.y0));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    scissor_ = box;
}

Renderer::GpuTexture& Renderer::textureFor(const Texture2D& t) {
    auto [it, fresh] = textures_.try_emplace(&t);
    GpuTexture& gpu = it->second;
    if (!fresh && gpu.version == t.version()) return gpu;
    if (fresh) glGenTextures(1, &gpu.id);
    gpu.version = t.version();
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    boundTexture_ = 0;  // bound on whichever unit is active
    int w = t.width(), h = t.height();
    const std::uint8_t* data = t.pixels().data();
    std::vector<std::uint8_t> scaled;
    if (w > maxTextureSize_ || h > maxTextureSize_) {
        // Too large for the GPU: scaled down to fit, aspect kept (nearest sample of each cell).
        const double f = static_cast<double>(maxTextureSize_) / std::max(w, h);
        const int sw = std::max(1, static_cast<int>(w * f)), sh = std::max(1, static_cast<int>(h * f));
        scaled.resize(static_cast<std::size_t>(sw) * sh * 4);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const int sx = std::min(w - 1, static_cast<int>((x + 0.5) * w / sw));
                const int sy = std::min(h - 1, static_cast<int>((y + 0.5) * h / sh));
                std::copy_n(data + (static_cast<std::size_t>(sy) * w + sx) * 4, 4,
                            scaled.data() + (static_cast<std::size_t>(y) * sw + x) * 4);
            }
        spdlog::info("texture '{}' of {} x {} scaled to {} x {} to fit the GPU", t.name(), w, h, sw, sh);
        w = sw;
        h = sh;
        data = scaled.data();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    // Photos and thumbnails are often drawn much smaller than they are: mipmaps keep them smooth.
    const bool mipmaps = t.generateMipmaps && (w > 64 || h > 64);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gpu.width = w;
    gpu.height = h;
    gpu.mipmapped = mipmaps;
    gpu.opaque = allOpaque(data, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    return gpu;
}

void Renderer::copyIntoTarget(unsigned texture, bool flipped) {
    if (!copyFramebuffer_) glGenFramebuffers(1, &copyFramebuffer_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glBlitFramebuffer(0, 0, width_, height_, 0, flipped ? height_ : 0, width_, flipped ? 0 : height_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The texture may be drawn again later or freed: it stays attached to nothing.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void Renderer::release(const Texture2D* t) {
    auto it = textures_.find(t);
    if (it == textures_.end()) return;
    if (boundTexture_ == it->second.id) boundTexture_ = 0;
    glDeleteTextures(1, &it->second.id);
    textures_.erase(it);
}

void Renderer::onTextureReleased(const Texture2D* t) {
    State& s = state();
    Renderer* r = s.current.load(std::memory_order_acquire);
    if (!r) return;
    if (std::this_thread::get_id() == r->thread_) {
        r->release(t);
        return;
    }
    std::lock_guard lock(s.pendingMutex);
    s.pendingReleases.push_back(t);
}

void Renderer::processPendingReleases() {
    std::vector<const Texture2D*> pending;
    {
        std::lock_guard lock(state_.pendingMutex);
        if (state_.pendingReleases.empty()) return;
        pending.swap(state_.pendingReleases);
    }
    for (auto* t : pending) release(t);
}

void Renderer::readPixelsBottomUp(std::vector<std::uint8_t>& out) {
    out.resize(static_cast<std::size_t>(width_) * 4 * static_cast<std::size_t>(height_));
    if (!framebuffer_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
}

void Renderer::readPixels(std::vector<std::uint8_t>& out) {
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    readPixelsBottomUp(out);
    if (!framebuffer_) return;
    // GL's rows run bottom to top; pictures run top to bottom.
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(out.begin() + static_cast<std::ptrdiff_t>(y * row),
                         out.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         out.begin() + static_cast<std::ptrdiff_t>((height_ - 1 - y) * row));
}

void Renderer::finish() { glFinish(); }

std::shared_ptr<Texture2D> Renderer::capture() {
    std::vector<std::uint8_t> px;
    readPixels(px);
    return std::make_shared<Texture2D>(width_, height_, std::move(px), "frame capture");
}

}  // namespace eng
