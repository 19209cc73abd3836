#pragma once
// A photo of a black disc on white, and the disc's shape as drawn: the patch of disc pixels
// around a point, found by growing from it, and its bounding box. A photo shown without being
// stretched draws the disc as round as it is (width over height 1).

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "platform/ImageCodec.h"
#include "tools/ToolTestSupport.h"
#include "ui/UiTestSupport.h"

namespace editortest {

// A 600 × 800 photo (the crop frame's shape): white, with a black disc 240 pixels across at its centre.
inline void writeDiscPhoto(const std::filesystem::path& file) {
    constexpr int kWidth = 600, kHeight = 800, kRadius = 120;
    platform::Image img{kWidth, kHeight, {}};
    img.rgba.reserve(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x + 0.5 - kWidth / 2.0, dy = y + 0.5 - kHeight / 2.0;
            const std::uint8_t v = dx * dx + dy * dy <= kRadius * kRadius ? 0 : 255;
            img.rgba.insert(img.rgba.end(), {v, v, v, 255});
        }
    const auto bytes = platform::encodePng(img);
    tooltest::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

// A box of pixels, both ends included.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// An object's drawn rectangle on screen, shrunk by `inset` pixels on each side and kept inside
// `within` when one is given.
inline PixelBox boxOf(const eng::GameObject& object, int inset = 0, const PixelBox* within = nullptr) {
    const auto c = eng::RectTransform::of(&object)->worldCorners();
    PixelBox b{static_cast<int>(std::min(c[0].x, c[2].x)) + inset, static_cast<int>(std::min(c[0].y, c[2].y)) + inset,
               static_cast<int>(std::max(c[0].x, c[2].x)) - inset, static_cast<int>(std::max(c[0].y, c[2].y)) - inset};
    if (within) {
        b.x0 = std::max(b.x0, within->x0);
        b.y0 = std::max(b.y0, within->y0);
        b.x1 = std::min(b.x1, within->x1);
        b.y1 = std::min(b.y1, within->y1);
    }
    return b;
}

inline std::array<int, 2> centreOf(const PixelBox& b) { return {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}; }

struct DiscShape {
    int width = 0, height = 0, pixels = 0;
    double centreX = 0, centreY = 0;
    double ratio() const { return height > 0 ? static_cast<double>(width) / height : 0; }
    std::string text() const {
        return std::to_string(width) + " x " + std::to_string(height) + " at (" + std::to_string(centreX) + ", " +
               std::to_string(centreY) + ")";
    }
};

// The patch of disc pixels that holds the point (x, y), grown through neighbouring disc pixels
// inside the box. A disc pixel is dark (luma below the middle), or light where a filter turned
// the picture negative.
inline DiscShape discAround(const std::function<uitest::Rgba(int, int)>& pixel, const PixelBox& box, int x, int y,
                            bool light = false) {
    DiscShape shape;
    if (!box.contains(x, y)) return shape;
    const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h, 0);
    auto isDisc = [&](int px, int py) {
        const uitest::Rgba c = pixel(px, py);
        const int luma = (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
        return light ? luma > 128 : luma < 128;
    };
    if (!isDisc(x, y)) return shape;
    int minX = x, maxX = x, minY = y, maxY = y;
    std::vector<std::array<int, 2>> todo{{x, y}};
    seen[static_cast<std::size_t>(y - box.y0) * w + (x - box.x0)] = 1;
    while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        ++shape.pixels;
        minX = std::min(minX, cx), maxX = std::max(maxX, cx), minY = std::min(minY, cy), maxY = std::max(maxY, cy);
        for (const auto [nx, ny] : {std::array{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}}) {
            if (!box.contains(nx, ny)) continue;
            auto& s = seen[static_cast<std::size_t>(ny - box.y0) * w + (nx - box.x0)];
            if (s || !isDisc(nx, ny)) continue;
            s = 1;
            todo.push_back({nx, ny});
        }
    }
    shape.width = maxX - minX + 1;
    shape.height = maxY - minY + 1;
    shape.centreX = (minX + maxX) / 2.0;
    shape.centreY = (minY + maxY) / 2.0;
    return shape;
}

inline DiscShape discAround(const uitest::Frame& f, const PixelBox& box, int x, int y, bool light = false) {
    return discAround([&](int px, int py) { return f.at(px, py); }, box, x, y, light);
}

}  // namespace editortest
