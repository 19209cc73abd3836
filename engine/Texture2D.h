#pragma once
// A picture: RGBA8 pixels in memory (rows top to bottom) that the renderer uploads when it first
// draws it. Replaced textures are destroyed at once by whoever replaces them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineContext.h"

namespace eng {

class Texture2D {
public:
    Texture2D(int width, int height, std::vector<std::uint8_t> rgba, std::string name = {})
        : width_(width), height_(height), pixels_(std::move(rgba)), name_(std::move(name)) {}
    virtual ~Texture2D() { released(); }
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& mutablePixels() {
        ++version_;
        return pixels_;
    }
    const std::string& name() const { return name_; }
    // Changes whenever the pixels may have changed (the renderer re-uploads then).
    std::uint64_t version() const { return version_; }

    // Frees the pixels (and, once the renderer has it, the GPU copy) now.
    void destroy() {
        pixels_.clear();
        pixels_.shrink_to_fit();
        width_ = height_ = 0;
        destroyed_ = true;
        ++version_;
        released();
    }
    bool isDestroyed() const { return destroyed_; }

    // A hint to the renderer: smaller copies for drawing it small (photos, thumbnails). Atlases
    // of many small pictures turn it off, so neighbours do not bleed into each other.
    bool generateMipmaps = true;

    // Set by the renderer (null when it goes): frees the GPU copy of a texture that is destroyed
    // or deleted. It may be called from any thread (a texture can die on a decoding worker).
    using ReleaseHook = void (*)(const Texture2D*);
    static void setReleaseHook(ReleaseHook hook) { hookState().hook.store(hook, std::memory_order_release); }

private:
    struct HookState {
        std::atomic<ReleaseHook> hook{nullptr};
    };
    static HookState& hookState() { return EngineContext::currentState<HookState>(); }
    void released() {
        if (ReleaseHook hook = hookState().hook.load(std::memory_order_acquire)) hook(this);
    }

    int width_, height_;
    std::vector<std::uint8_t> pixels_;
    std::string name_;
    std::uint64_t version_ = 0;
    bool destroyed_ = false;
};

// A sprite: a texture, or the part of one given by rect (pixels, from the top-left corner;
// empty: all of it), shown by an Image. The border (pixels: left, bottom, right, top) is the part
// that a sliced image keeps unstretched, such as rounded corners.
struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;
};

struct SpriteRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Sprite {
    std::shared_ptr<Texture2D> texture;
    std::string name;
    SpriteBorder border{};
    SpriteRect rect{};
    int width() const { return rect.width > 0 ? rect.width : (texture ? texture->width() : 0); }
    int height() const { return rect.height > 0 ? rect.height : (texture ? texture->height() : 0); }
};

}  // namespace eng
