#pragma once
// Draws the scene's canvases with OpenGL ES 3 into an offscreen target of the screen's size
// (eng::Screen::width/height). What is drawn: raw images, images (simple, sliced, filled, radial),
// texts, graphics that build their own quads (Graphic::populateMesh), under canvas groups' alpha
// and masks' clipping, as in hierarchy order. Textures are uploaded on first draw and again when
// their version changes; a destroyed texture's GPU copy is freed at once. The frame can be read
// back (screenshots, screen capture, recording); nothing reads it unless asked.
//
// On software rasterisers every draw call and every filled pixel costs, so a frame is first
// gathered (each graphic's quads with their texture, material and screen bounds, and the masks'
// clipping in between) and then drawn with as little as gives the same picture:
// - graphics that do not overlap may be drawn out of hierarchy order, so those sharing a
//   texture and material go out in one draw call (each graphic keeps its place after every
//   earlier one that it overlaps);
// - what an opaque full-screen quad covers is not drawn, and a plain one becomes the clear colour;
//   one that shows a texture of the target's size pixel for pixel (a full-screen photo) is
//   copied into the target instead of drawn (a blit, not a sampled pass over every pixel);
// - a mask that is an upright rectangle clips with the scissor box instead of stencil passes,
//   and the stencil buffer is attached only while a stencil mask is open;
// - fully transparent default-shader graphics are skipped, a draw of only opaque quads does
//   without blending, and a frame's vertices are uploaded only when they changed.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/Math.h"
#include "engine/Texture2D.h"
#include "engine/render/GlContext.h"
#include "engine/ui/MeshBuilder.h"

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
    // Large quads of pictures with transparent parts are drawn as their opaque parts (without
    // blending) and their blended parts, leaving out what is fully transparent. Off, each is
    // drawn whole and blended: the same picture, which tests compare against.
    bool splitByAlpha = true;
    // White quads of the default shader are drawn without the vertex colour, and those that show
    // their texels on the pixels' centres with nearest sampling: the same pixels for less work.
    // Off, every quad takes bilinear filtering and the vertex colour, which tests compare against.
    bool cheapSampling = true;
};

class Renderer {
public:
    explicit Renderer(RendererOptions options = {});  // throws RenderError
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    static Renderer* current() { return state().current.load(std::memory_order_acquire); }

    // Draws a frame. beforeDrawing runs once the frame is gathered, while the target still holds
    // the last frame (before the target changes size, when it does). Drawing is handed to the
    // rasteriser's threads and not waited for: readPixels waits.
    void render(Scene& scene, const std::function<void()>& beforeDrawing = {});
    int width() const { return width_; }
    int height() const { return height_; }

    // The last frame as RGBA rows from top to bottom (out is resized; reuse it to avoid allocating).
    void readPixels(std::vector<std::uint8_t>& out);
    // The same pixels in OpenGL's row order, bottom to top, without the flip (a recorder takes
    // them so, and saves a pass over the frame).
    void readPixelsBottomUp(std::vector<std::uint8_t>& out);
    std::shared_ptr<Texture2D> capture();
    // Waits until the GPU has drawn everything submitted (timing, and before handing the frame on).
    void finish();

    // The frame just rendered, for reading on another thread with a context that shares this
    // one's objects (FrameReader): its colour texture, and a fence that is signalled once it
    // is drawn. The renderer draws into other targets until it is given back (any thread).
    struct LentFrame {
        unsigned texture = 0;
        std::size_t target = 0;
        int width = 0, height = 0;
        void* drawn = nullptr;  // the GLsync
    };
    LentFrame lendLastFrame();
    void giveBack(const LentFrame& frame);
    const GlContext& context() const { return context_; }

    // A shader for materials: a GLSL ES 3.00 fragment shader that reads `in vec2 v_uv;
    // in vec4 v_color;` and `uniform sampler2D _MainTex;`, writes `out vec4 fragColor;`, and
    // declares the material's properties as uniforms of the same names. Throws RenderError with
    // the compiler's message. The built-in effect shaders (EffectShaders.h) need no registering.
    void registerShader(const std::string& name, const std::string& fragmentSource);

    Color clearColor{0, 0, 0, 1};

    struct Stats {
        int drawCalls = 0;
        int quads = 0;
        double blendedPixels = 0;  // screen area of the quads drawn with blending (their bounds)
        int stencilMasks = 0;      // masks drawn into the stencil (the others clip by scissor)
        int nearestDraws = 0;      // draws that sampled the nearest texel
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
        int screenWidth = 0, screenHeight = 0;  // what u_screen was last set to
        std::unordered_map<std::string, int> uniforms;
        // A built-in shader's uniforms that materials may leave out, and their values.
        struct Default {
            std::string name;
            int location, size;  // size: 1 (float) or 4 (vec4)
            std::array<float, 4> value;
        };
        std::vector<Default> defaults;
        int uniform(const std::string& name);
    };
    struct GpuTexture {
        unsigned id = 0;
        std::uint64_t version = 0;
        bool opaque = false;  // every pixel's alpha is 1
        bool mipmapped = false;
        int width = 0, height = 0;  // as uploaded (scaled down when too large for the GPU)
        // What each cell of AlphaCell × AlphaCell texels shows once sampled (made when a quad
        // of the texture is first split, for this version): see AlphaCells.
        std::vector<std::uint8_t> alphaCells;
        std::uint64_t alphaCellsVersion = 0;
    };
    // Screen pixels [x0, x1) × [y0, y1) that drawing is clipped to; off: the whole target.
    struct ScissorBox {
        bool on = false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // A mask open in the hierarchy walk.
    struct MaskState {
        bool scissor = false;                // clips by the scissor box, not the stencil
        ScissorBox outer;                    // the box around it, put back when it ends
        std::uint32_t first = 0, count = 0;  // its shape's vertices (stencil masks)
        unsigned texture = 0;
        const Material* material = nullptr;
    };
    // What a graphic put out: the texture its quads sample; whether they cover every pixel they
    // touch with full alpha (the default shader, an opaque colour and texture); and whether
    // that is one plain colour (the white sprite).
    struct Emitted {
        unsigned texture = 0;
        bool opaque = false, plain = false;
        int textureWidth = 0, textureHeight = 0;
        const Texture2D* source = nullptr;  // the picture the quads sample (images and raw images)
        GpuTexture* gpu = nullptr;          // its GPU copy
    };
    // What the default shader needs of an element's pixels, cheapest last. A software rasteriser
    // pays for each: a white element skips the multiplication by the vertex colour (a shader
    // of the texture alone), and one that shows its texels on the pixels' centres samples the
    // nearest texel (the same colours as bilinear filtering there, for a quarter of the reads).
    enum class Sampling : std::uint8_t { Tinted, White, PixelForPixel };
    // One graphic's quads in the frame (a text has one per glyph page).
    struct Element {
        std::uint32_t first, count;  // vertices in frameVertices_
        unsigned texture;
        const Material* material;
        bool opaque;
        bool levelZero;        // a mipmapped texture drawn at least as large as it is: level 0 only
        Sampling sampling;     // how the default shader samples it
        float x0, y0, x1, y1;  // screen bounds
        int key;               // which texture, material and state, numbered in order of appearance
        int depth;             // drawn after every element of a lower depth
    };
    // The gathered frame: runs of elements between the masks' clipping changes.
    enum class OpKind : std::uint8_t { Elements, Scissor, StencilPush, StencilPop };
    struct Op {
        OpKind kind;
        std::uint32_t first = 0, count = 0;  // Elements: in elements_; stencil: in frameVertices_
        ScissorBox box;                      // Scissor
        unsigned texture = 0;                // stencil shape
        const Material* material = nullptr;
    };
    // What is finally sent: a draw of vertices in drawVertices_, or a clipping change.
    struct Draw {
        OpKind kind;
        std::uint32_t first = 0, count = 0;
        unsigned texture = 0;
        const Material* material = nullptr;
        bool blend = true;
        ScissorBox box;
        bool levelZero = false;
        int key = -1;
        Sampling sampling = Sampling::Tinted;
    };

    void ensureTarget(int w, int h);
    void drawTree(GameObject& obj, const Affine2D& parentWorld, float parentAlpha, bool inCanvas);
    bool emitGraphic(Graphic& g, const Affine2D& world, float alpha, std::vector<Vertex>& out, Emitted& emitted);
    void emitImage(Image& img, const Sprite& sprite, const Affine2D& world, Color c, std::vector<Vertex>& out);
    void emitText(Text& t, const Affine2D& world, Color c);
    // A graphic that builds its own quads (Graphic::populateMesh).
    bool emitMesh(Graphic& g, const Affine2D& world, Color c, std::vector<Vertex>& out, Emitted& emitted);
    void drawGraphic(Graphic& g, const Affine2D& world, float alpha);
    void addElement(std::uint32_t first, unsigned texture, const Material* material, bool opaque,
                    bool levelZero = false, int textureWidth = 0, int textureHeight = 0);
    // How the default shader may sample the element's vertices (a texture size of 0: never nearest).
    Sampling samplingOf(std::uint32_t first, std::uint32_t count, int textureWidth, int textureHeight) const;
    // A plain quad of a texture with transparent parts, drawn at level 0, as up to two elements:
    // the parts that show the texture opaque (drawn without blending) and the parts that blend;
    // what stays fully transparent is left out. False when the quad does not qualify.
    bool addSplitByAlpha(std::uint32_t first, const Emitted& e, const Material* material, bool levelZero);
    const std::vector<std::uint8_t>& alphaCells(GpuTexture& gpu, const Texture2D& t);
    // Takes the element just added as the frame's cover when it hides everything before it.
    void noteCover(const Graphic& g, const Affine2D& world, std::uint32_t first, const Emitted& e);
    void pushMask(Graphic* g, GameObject& obj, const Affine2D& world, float alpha, bool showGraphic);
    void popMask();
    bool clipsToRectangle(const Graphic* g, const Affine2D& world) const;
    // Turns the gathered frame into draws, uploads the vertices and draws them.
    void submitFrame();
    void batchElements(std::uint32_t first, std::uint32_t count);
    void execute(const Draw& d);
    void drawVertices(std::uint32_t first, std::uint32_t count, unsigned texture, const Material* material,
                      float alphaClip, bool blend, bool levelZero = false, Sampling sampling = Sampling::Tinted);
    // Whether the quad at `first` shows its mipmapped texture at one pixel a texel or larger,
    // so that sampling level 0 alone gives the same picture for less work.
    bool drawnAtLevelZero(std::uint32_t first, const GpuTexture& gpu) const;
    void setScissor(const ScissorBox& box);
    // Whether the scissor box being gathered under leaves out any pixel of the target.
    bool clipsTarget() const {
        return scissor_.on && (scissor_.x0 > 0 || scissor_.y0 > 0 || scissor_.x1 < width_ || scissor_.y1 < height_);
    }
    // The target becomes a copy of a texture of its size (a covering quad that shows it pixel for pixel).
    void copyIntoTarget(unsigned texture, bool flipped);
    void useStencilTarget(bool on);
    GpuTexture& textureFor(const Texture2D& t);
    void release(const Texture2D* t);
    void processPendingReleases();
    // A shader in two variants: as written, and cutting out transparent fragments for mask
    // shapes (a discard anywhere slows every fragment on software rasterisers).
    struct Shader {
        Program plain, clip;
    };
    Program& programFor(const Material* material, bool clip, Sampling sampling = Sampling::Tinted);
    // The built-in effect shader of that name (EffectShaders), compiled on first use; null if
    // there is none.
    Shader* compileEffectShader(const std::string& name);
    Program compile(const std::string& fragmentSource, bool clip);
    Shader compileBoth(const std::string& fragmentSource);

    static void onTextureReleased(const Texture2D* t);
    // Textures freed on other threads wait here for the main thread.
    struct State {
        std::atomic<Renderer*> current{nullptr};
        std::mutex pendingMutex;
        std::vector<const Texture2D*> pendingReleases;
    };
    static State& state() { return EngineContext::currentState<State>(); }
    State& state_ = state();         // its context's
    std::string lastMissingShader_;  // logged once in a row

    RendererOptions options_;
    GlContext context_;
    std::thread::id thread_;
    int width_ = 0, height_ = 0, maxTextureSize_ = 0;
    // A target: two framebuffers on the same colour texture, without depth and stencil (the
    // fast path of software rasterisers) and with them, bound while a stencil mask is open.
    // There is one unless frames are lent (lendLastFrame): then the next frames go to others,
    // up to MaxTargets, and drawing waits for one to come back beyond that.
    struct Target {
        unsigned framebuffer = 0, stencilFramebuffer = 0, color = 0, depthStencil = 0;
        bool lent = false;
    };
    static constexpr std::size_t MaxTargets = 3;
    Target createTarget(int w, int h);
    void deleteTarget(const Target& t);
    void deleteTargets();
    void waitForLentTargets();
    void useTarget(std::size_t index);
    void chooseDrawTarget();
    std::vector<Target> targets_;
    std::size_t current_ = 0;                            // the target of the last (or next) frame
    unsigned framebuffer_ = 0, stencilFramebuffer_ = 0;  // the current target's
    std::mutex lendingMutex_;                            // the targets' lent flags
    std::condition_variable returned_;
    unsigned vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    std::shared_ptr<Sprite> whiteSprite_;  // what an image without a sprite shows
    std::shared_ptr<Texture2D> white_;
    std::unordered_map<std::string, Shader> programs_;
    std::unordered_map<const Texture2D*, GpuTexture> textures_;

    // The frame being gathered; kept between frames so that a still frame allocates nothing.
    std::vector<Vertex> frameVertices_, drawVertices_, uploadedVertices_;
    std::vector<Element> elements_;
    std::vector<Op> ops_;
    std::vector<Draw> draws_;
    std::vector<std::uint32_t> order_;
    struct Key {
        unsigned texture;
        const Material* material;
        bool opaque, levelZero;
        Sampling sampling;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::vector<Key> keys_;
    std::vector<Vertex> splitVertices_;  // a split quad's parts while they are made
    unsigned levelZeroSampler_ = 0;      // level 0, bilinear: bound for levelZero draws
    unsigned nearestSampler_ = 0;        // level 0, nearest: bound for Sampling::PixelForPixel
    unsigned samplerBound_ = 0;          // the sampler object bound to unit 0 (0: the texture's own)
    std::vector<MaskState> masks_;
    MeshBuilder mesh_;      // what the graphic being gathered built, reused
    int maskCount_ = 0;     // masks open, of either kind
    int stencilDepth_ = 0;  // stencil masks open: the stencil value inside all of them
    int stencilMasksGathered_ = 0;
    ScissorBox scissor_;
    // The last element that covers the whole target opaquely with no clipping: nothing before
    // it shows. op < 0: none.
    struct Cover {
        int op = -1;
        std::uint32_t element = 0;
        bool plain = false;
        Color colour;
        // A texture that the quad shows pixel for pixel, white, under the default shader: the
        // target is a copy of it (flipped: its rows run the other way up). 0: drawn.
        unsigned copy = 0;
        bool flipped = false;
    } cover_;
    // Whether the covering quad at `first` shows its texture pixel for pixel (see Cover::copy).
    bool copiesPixelForPixel(std::uint32_t first, const Emitted& e, bool& flipped) const;
    unsigned copyFramebuffer_ = 0;  // reads the texture of a copied cover
    // GL state as last set, so that draws set only what changes.
    unsigned currentProgram_ = 0, boundTexture_ = 0;
    std::uint32_t attribBase_ = 0;  // the vertex the attribute pointers start at
    bool blending_ = false, stencilTarget_ = false;
    Stats stats_;
};

}  // namespace eng
