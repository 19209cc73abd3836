#pragma once
// What a graphic that builds its own shape (particles, lines) hands the renderer: quads in its
// object's own units, each given by four corners in order around a convex shape (a triangle
// repeats its last corner), with texture coordinates (0..1, lower-left origin, as
// RawImage::uvRect) and an 8-bit colour per corner, and the one texture they all sample (none:
// plain colour). The renderer places them by the object's transform, tints them by the graphic's
// colour and batches them like any other graphic's quads, in hierarchy order.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Texture2D.h"

namespace eng {

struct MeshVertex {
    float x = 0, y = 0, u = 0, v = 0;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

class MeshBuilder {
public:
    std::shared_ptr<Texture2D> texture;
    std::vector<MeshVertex> vertices;  // four per quad

    // Empties it for the next graphic, keeping the memory (a steady frame allocates nothing).
    void clear() {
        texture.reset();
        vertices.clear();
    }
    void quad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, const MeshVertex& d) {
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(c);
        vertices.push_back(d);
    }
    std::size_t quadCount() const { return vertices.size() / 4; }
};

}  // namespace eng
