#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include <GLES3/gl3.h>
#include <spdlog/spdlog.h>

#include "engine/Scene.h"
#include "engine/Screen.h"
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
    if (current_) throw RenderError("one renderer at a time");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    if (options_.maxTextureSize > 0) maxTextureSize_ = std::min(maxTextureSize_, options_.maxTextureSize);

    programs_.emplace(Material::DefaultShader, compileBoth(DefaultFragmentShader));

    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));
    std::vector<std::uint16_t> indices;
    indices.reserve(MaxQuadsPerDraw * 6);
    for (int q = 0; q < MaxQuadsPerDraw; ++q) {
        const auto b = static_cast<std::uint16_t>(q * 4);
        for (std::uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(b + k));
    }
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);

    whiteSprite_ = SpriteLibrary::get("white");
    white_ = whiteSprite_->texture;
    batch_.reserve(4096);
    scratch_.reserve(64);
    current_ = this;
    Texture2D::releaseHook = &Renderer::onTextureReleased;
}

Renderer::~Renderer() {
    Texture2D::releaseHook = nullptr;
    current_ = nullptr;
    {
        std::lock_guard lock(pendingMutex_);
        pendingReleases_.clear();
    }
    for (auto& [t, gpu] : textures_) glDeleteTextures(1, &gpu.id);
    for (auto& [n, p] : programs_) {
        glDeleteProgram(p.plain.id);
        glDeleteProgram(p.clip.id);
    }
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colorTexture_) glDeleteTextures(1, &colorTexture_);
    if (depthStencil_) glDeleteRenderbuffers(1, &depthStencil_);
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

Renderer::Program& Renderer::programFor(const Material* material, bool clip) {
    if (material) {
        if (auto it = programs_.find(material->shader); it != programs_.end()) return clip ? it->second.clip : it->second.plain;
        static std::string lastMissing;
        if (lastMissing != material->shader) {
            spdlog::warn("no shader '{}'; drawing with {}", material->shader, Material::DefaultShader);
            lastMissing = material->shader;
        }
    }
    Shader& fallback = programs_.find(Material::DefaultShader)->second;
    return clip ? fallback.clip : fallback.plain;
}

void Renderer::ensureTarget(int w, int h) {
    if (w == width_ && h == height_ && framebuffer_) return;
    if (w <= 0 || h <= 0) throw RenderError("the screen has no size");
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colorTexture_) glDeleteTextures(1, &colorTexture_);
    if (depthStencil_) glDeleteRenderbuffers(1, &depthStencil_);
    glGenTextures(1, &colorTexture_);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &depthStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw RenderError("the offscreen target is incomplete");
    width_ = w;
    height_ = h;
}

void Renderer::render(Scene& scene) {
    processPendingReleases();
    ensureTarget(Screen::width(), Screen::height());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);

    stats_ = {};
    batch_.clear();
    batchTexture_ = 0;
    batchMaterial_ = nullptr;
    maskDepth_ = 0;
    for (auto& root : scene.hiddenRoot()->children()) drawTree(*root, Affine2D{}, 1, false);
    flush();
}

void Renderer::drawTree(GameObject& obj, const Affine2D& parentWorld, float parentAlpha, bool inCanvas) {
    if (!obj.activeSelf()) return;
    const Affine2D world = parentWorld * obj.transform.localMatrix();
    inCanvas = inCanvas || obj.GetComponent<Canvas>() != nullptr;
    float alpha = parentAlpha;
    Graphic* graphic = nullptr;
    Mask* mask = nullptr;
    for (auto& c : obj.components()) {
        Component* comp = c.get();
        if (comp->isDestroyed() || !comp->enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(comp)) alpha *= g->alpha;
        else if (auto* gr = dynamic_cast<Graphic*>(comp); gr && !graphic) graphic = gr;
        else if (auto* m = dynamic_cast<Mask*>(comp)) mask = m;
    }
    if (alpha <= 0.0f) return;
    if (inCanvas) {
        if (mask)
            pushMask(graphic, obj, world, alpha, mask->showMaskGraphic);
        else if (graphic) {
            if (auto* text = dynamic_cast<Text*>(graphic)) {
                Color c = text->color;
                c.a *= alpha;
                emitText(*text, world, c);
            } else {
                scratch_.clear();
                unsigned texture = 0;
                if (emitGraphic(*graphic, world, alpha, scratch_, texture)) {
                    use(texture, graphic->material.get());
                    batch_.insert(batch_.end(), scratch_.begin(), scratch_.end());
                }
            }
        }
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
    void quad(std::vector<V>& out, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) const {
        auto at = [&](float x, float y, float u, float v) {
            out.push_back(V{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, u, v, r, g, b, a});
        };
        at(x0, y0, u0, v0);
        at(x0, y1, u0, v1);
        at(x1, y1, u1, v1);
        at(x1, y0, u1, v0);
    }
};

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

}  // namespace

bool Renderer::emitGraphic(Graphic& g, const Affine2D& world, float alpha, std::vector<Vertex>& out, unsigned& texture) {
    Color c = g.color;
    c.a *= alpha;
    if (auto* img = dynamic_cast<Image*>(&g)) {
        const Sprite* sprite = img->sprite && img->sprite->texture ? img->sprite.get() : whiteSprite_.get();
        if (sprite->texture->isDestroyed() || sprite->texture->width() <= 0) return false;
        texture = textureFor(*sprite->texture);
        emitImage(*img, *sprite, world, c, out);
        return !out.empty();
    }
    if (auto* raw = dynamic_cast<RawImage*>(&g)) {
        if (!raw->texture || raw->texture->isDestroyed() || raw->texture->width() <= 0) return false;
        texture = textureFor(*raw->texture);
        const Rect r = graphicRect(g);
        const Rect& uv = raw->uvRect;
        QuadWriter w{world, toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
        w.quad(out, r.xMin(), r.yMin(), r.xMax(), r.yMax(), uv.x, 1 - uv.y, uv.x + uv.width, 1 - (uv.y + uv.height));
        return true;
    }
    return false;
}

void Renderer::emitImage(Image& img, const Sprite& sprite, const Affine2D& world, Color c, std::vector<Vertex>& out) {
    Rect r = graphicRect(img);
    // Texture coordinates of the sprite's part of its texture; the code below works in 0..1
    // over the sprite (u left to right, v top to bottom) and maps through these.
    const Texture2D& tex = *sprite.texture;
    const float texW = static_cast<float>(tex.width()), texH = static_cast<float>(tex.height());
    const SpriteRect& sr = sprite.rect;
    const bool part = sr.width > 0 && sr.height > 0;
    const float su0 = part ? static_cast<float>(sr.x) / texW : 0, su1 = part ? static_cast<float>(sr.x + sr.width) / texW : 1;
    const float sv0 = part ? static_cast<float>(sr.y) / texH : 0, sv1 = part ? static_cast<float>(sr.y + sr.height) / texH : 1;
    struct Mapped : QuadWriter {
        float su0, su1, sv0, sv1;
        void quad(std::vector<Vertex>& o, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) const {
            QuadWriter::quad(o, x0, y0, x1, y1, su0 + (su1 - su0) * u0, sv0 + (sv1 - sv0) * v0, su0 + (su1 - su0) * u1,
                             sv0 + (sv1 - sv0) * v1);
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
    const float sy = scaleY(world);
    const int pixelSize = static_cast<int>(std::lround(t.fontSize * sy));
    if (pixelSize <= 0) return;
    TextMesh& mesh = TextLayout::meshFor(t, graphicRect(t), pixelSize, 1.0f / sy);
    QuadWriter w{world, toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
    const auto& pages = mesh.font->pages();
    for (const GlyphQuad& q : mesh.quads) {
        use(textureFor(*pages[static_cast<std::size_t>(q.page)]), t.material.get());
        w.quad(batch_, q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1);
    }
}

void Renderer::use(unsigned texture, const Material* material) {
    if (texture == batchTexture_ && material == batchMaterial_ && batch_.size() / 4 < MaxQuadsPerDraw) return;
    flush();
    batchTexture_ = texture;
    batchMaterial_ = material;
}

void Renderer::flush() {
    if (batch_.empty()) return;
    drawVertices(batch_, batchTexture_, batchMaterial_, -1.0f);
    batch_.clear();
}

void Renderer::drawVertices(const std::vector<Vertex>& v, unsigned texture, const Material* material, float alphaClip) {
    if (v.empty()) return;
    const bool clip = alphaClip >= 0;
    Program& p = programFor(material, clip);
    glUseProgram(p.id);
    glUniform2f(p.screen, static_cast<float>(width_), static_cast<float>(height_));
    if (clip) glUniform1f(p.alphaClip, alphaClip);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(p.mainTex, 0);
    if (material) {
        for (auto& [name, value] : material->floats()) glUniform1f(p.uniform(name), value);
        for (auto& [name, col] : material->colors()) glUniform4f(p.uniform(name), col.r, col.g, col.b, col.a);
        int unit = 1;
        for (auto& [name, tex] : material->textures()) {
            if (!tex || tex->isDestroyed() || tex->width() <= 0) continue;
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textureFor(*tex));
            glUniform1i(p.uniform(name), unit);
            ++unit;
        }
        glActiveTexture(GL_TEXTURE0);
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
    const auto quads = static_cast<GLsizei>(v.size() / 4);
    glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
    ++stats_.drawCalls;
    stats_.quads += quads;
}

void Renderer::pushMask(Graphic* g, GameObject& obj, const Affine2D& world, float alpha, bool showGraphic) {
    flush();
    if (static_cast<int>(masks_.size()) <= maskDepth_) masks_.emplace_back();
    MaskState& m = masks_[static_cast<std::size_t>(maskDepth_)];
    m.vertices.clear();
    m.texture = 0;
    m.material = g ? g->material.get() : nullptr;
    if (g && emitGraphic(*g, world, alpha, m.vertices, m.texture)) {
        // The graphic as it looks (clipped by the masks around it)...
        if (showGraphic) drawVertices(m.vertices, m.texture, m.material, -1.0f);
        // ...and its shape, whatever its colour: only the texture's transparent parts cut.
        for (Vertex& v : m.vertices) v.a = 255;
    } else {
        // No graphic of its own: the mask is its rectangle.
        m.vertices.clear();
        m.texture = textureFor(*white_);
        m.material = nullptr;
        const Rect r = RectTransform::rectOf(&obj);
        const float u0 = static_cast<float>(whiteSprite_->rect.x) / static_cast<float>(white_->width());
        const float u1 = static_cast<float>(whiteSprite_->rect.x + whiteSprite_->rect.width) / static_cast<float>(white_->width());
        const float v0 = static_cast<float>(whiteSprite_->rect.y) / static_cast<float>(white_->height());
        const float v1 = static_cast<float>(whiteSprite_->rect.y + whiteSprite_->rect.height) / static_cast<float>(white_->height());
        QuadWriter{world, 255, 255, 255, 255}.quad(m.vertices, r.xMin(), r.yMin(), r.xMax(), r.yMax(), u0, v1, u1, v0);
    }
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, maskDepth_, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawVertices(m.vertices, m.texture, m.material, 0.01f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ++maskDepth_;
    glStencilFunc(GL_EQUAL, maskDepth_, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void Renderer::popMask() {
    flush();
    MaskState& m = masks_[static_cast<std::size_t>(maskDepth_ - 1)];
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_EQUAL, maskDepth_, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    drawVertices(m.vertices, m.texture, m.material, 0.01f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    --maskDepth_;
    glStencilFunc(GL_EQUAL, maskDepth_, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    if (maskDepth_ == 0) glDisable(GL_STENCIL_TEST);
}

unsigned Renderer::textureFor(const Texture2D& t) {
    auto [it, fresh] = textures_.try_emplace(&t);
    GpuTexture& gpu = it->second;
    if (!fresh && gpu.version == t.version()) return gpu.id;
    if (fresh) glGenTextures(1, &gpu.id);
    gpu.version = t.version();
    glBindTexture(GL_TEXTURE_2D, gpu.id);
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
                std::copy_n(data + (static_cast<std::size_t>(sy) * w + sx) * 4, 4, scaled.data() + (static_cast<std::size_t>(y) * sw + x) * 4);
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
    return gpu.id;
}

void Renderer::release(const Texture2D* t) {
    auto it = textures_.find(t);
    if (it == textures_.end()) return;
    if (batchTexture_ == it->second.id) flush();
    glDeleteTextures(1, &it->second.id);
    textures_.erase(it);
}

void Renderer::onTextureReleased(const Texture2D* t) {
    Renderer* r = current_;
    if (!r) return;
    if (std::this_thread::get_id() == r->thread_) {
        r->release(t);
        return;
    }
    std::lock_guard lock(pendingMutex_);
    pendingReleases_.push_back(t);
}

void Renderer::processPendingReleases() {
    std::vector<const Texture2D*> pending;
    {
        std::lock_guard lock(pendingMutex_);
        if (pendingReleases_.empty()) return;
        pending.swap(pendingReleases_);
    }
    for (auto* t : pending) release(t);
}

void Renderer::readPixels(std::vector<std::uint8_t>& out) {
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    out.resize(row * static_cast<std::size_t>(height_));
    if (!framebuffer_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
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
