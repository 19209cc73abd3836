#pragma once
// A picture: RGBA8 pixels in memory (rows top to bottom) that the renderer uploads when it first
// draws it. Replaced textures are destroyed at once by whoever replaces them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Texture2D {
public:
    Texture2D(int width, int height, std::vector<std::uint8_t> rgba, std::string name = {})
        : width_(width), height_(height), pixels_(std::move(rgba)), name_(std::move(name)) {}
    virtual ~Texture2D() = default;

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
    }
    bool isDestroyed() const { return destroyed_; }

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
    std::string name_;
    std::uint64_t version_ = 0;
    bool destroyed_ = false;
};

// A sprite: a texture shown by an Image.
struct Sprite {
    std::shared_ptr<Texture2D> texture;
    std::string name;
};

}  // namespace eng
