#pragma once
// Draws the scene's canvases with OpenGL ES 3 into an offscreen target of the screen's size
// (eng::Screen::width/height). What is drawn: raw images, images (simple, sliced, filled), texts,
// under canvas groups' alpha and masks' clipping (stencil), in hierarchy order; quads that share
// a texture and material go out in one draw call. Textures are uploaded on first draw and again
// when their version changes; a destroyed texture's GPU copy is freed at once. The frame can be
// read back (screenshots, screen capture, recording).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture2D.h"
#include "engine/render/GlContext.h"

namespace eng {

class Scene;
class GameObject;
class Graphic;
class Image;
class RawImage;
class Text;
class Material;

struct RendererOptions {
    // Textures larger than this are scaled down to fit (aspect kept); 0: the GPU's own limit.
    int maxTextureSize = 0;
};

class Renderer {
public:
    explicit Renderer(RendererOptions options = {});  // throws RenderError
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    static Renderer* current() { return current_; }

    void render(Scene& scene);
    int width() const { return width_; }
    int height() const { return height_; }

    // The last frame as RGBA rows from top to bottom (out is resized; reuse it to avoid allocating).
    void readPixels(std::vector<std::uint8_t>& out);
    std::shared_ptr<Texture2D> capture();
    // Waits until the GPU has drawn everything submitted (timing, and before handing the frame on).
    void finish();

    // A shader for materials: a GLSL ES 3.00 fragment shader that reads `in vec2 v_uv;
    // in vec4 v_color;` and `uniform sampler2D _MainTex;`, writes `out vec4 fragColor;`, and
    // declares the material's properties as uniforms of the same names. Throws RenderError with
    // the compiler's message.
    void registerShader(const std::string& name, const std::string& fragmentSource);

    Color clearColor{0, 0, 0, 1};

    struct Stats {
        int drawCalls = 0;
        int quads = 0;
    };
    const Stats& stats() const { return stats_; }
    int maxTextureSize() const { return maxTextureSize_; }
    std::size_t textureCount() const { return textures_.size(); }
    const std::string& description() const { return context_.description(); }

private:
    struct Vertex {
        float x, y, u, v;
        std::uint8_t r, g, b, a;
    };
    struct Program {
        unsigned id = 0;
        int screen = -1, mainTex = -1, alphaClip = -1;
        std::unordered_map<std::string, int> uniforms;
        int uniform(const std::string& name);
    };
    struct GpuTexture {
        unsigned id = 0;
        std::uint64_t version = 0;
    };
    struct MaskState {
        std::vector<Vertex> vertices;
        unsigned texture = 0;
        const Material* material = nullptr;
    };

    void ensureTarget(int w, int h);
    void drawTree(GameObject& obj, const Affine2D& parentWorld, float parentAlpha, bool inCanvas);
    bool emitGraphic(Graphic& g, const Affine2D& world, float alpha, std::vector<Vertex>& out, unsigned& texture);
    void emitImage(Image& img, const Sprite& sprite, const Affine2D& world, Color c, std::vector<Vertex>& out);
    void emitText(Text& t, const Affine2D& world, Color c);
    void use(unsigned texture, const Material* material);
    void flush();
    void drawVertices(const std::vector<Vertex>& v, unsigned texture, const Material* material, float alphaClip);
    void pushMask(Graphic* g, GameObject& obj, const Affine2D& world, float alpha, bool showGraphic);
    void popMask();
    unsigned textureFor(const Texture2D& t);
    void release(const Texture2D* t);
    void processPendingReleases();
    // A shader in two variants: as written, and cutting out transparent fragments for mask
    // shapes (a discard anywhere slows every fragment on software rasterisers).
    struct Shader {
        Program plain, clip;
    };
    Program& programFor(const Material* material, bool clip);
    Program compile(const std::string& fragmentSource, bool clip);
    Shader compileBoth(const std::string& fragmentSource);

    static void onTextureReleased(const Texture2D* t);
    static inline Renderer* current_ = nullptr;
    static inline std::mutex pendingMutex_;
    static inline std::vector<const Texture2D*> pendingReleases_;

    RendererOptions options_;
    GlContext context_;
    std::thread::id thread_;
    int width_ = 0, height_ = 0, maxTextureSize_ = 0;
    unsigned framebuffer_ = 0, colorTexture_ = 0, depthStencil_ = 0;
    unsigned vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    std::shared_ptr<Sprite> whiteSprite_;  // what an image without a sprite shows
    std::shared_ptr<Texture2D> white_;
    std::unordered_map<std::string, Shader> programs_;
    std::unordered_map<const Texture2D*, GpuTexture> textures_;

    std::vector<Vertex> batch_, scratch_;
    unsigned batchTexture_ = 0;
    const Material* batchMaterial_ = nullptr;
    std::vector<MaskState> masks_;
    int maskDepth_ = 0;
    Stats stats_;
};

}  // namespace eng
