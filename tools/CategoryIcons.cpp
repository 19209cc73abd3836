/*
 * Draws an icon pixel by pixel from signed distances: negative inside a shape, positive outside.
 * glyphOf picks the picture's distance function for the category, and drawCategoryIcon turns its
 * result and that of the disc into coverage, one for the colour mix and one for alpha. Taking the
 * minimum of several distances unites their shapes.
 */
#include "tools/CategoryIcons.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tools {

namespace {

// Coverage (0..1) of a shape given by its signed distance in pixels, smoothed over one pixel.
double cover(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

// hw and hh are half the width and height. Outside, the first term is the distance to the nearest
// edge or corner; inside it is 0 and the second term gives the negative depth. With half sizes 3
// and 2, the centre gives -2.
double box(double x, double y, double cx, double cy, double hw, double hh) {
    const double dx = std::abs(x - cx) - hw, dy = std::abs(y - cy) - hh;
    return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) + std::min(std::max(dx, dy), 0.0);
}

double circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

double ring(double x, double y, double cx, double cy, double r, double width) {
    return std::abs(circle(x, y, cx, cy, r)) - width / 2;
}

// A heart from two circles and a square turned by 45 degrees, in units of the icon's size.
double heart(double x, double y, double s) {
    const double cx = 0.5 * s, cy = 0.56 * s, r = 0.15 * s;
    const double lobes =
        std::min(circle(x, y, cx - r * 0.95, cy - r * 0.9, r), circle(x, y, cx + r * 0.95, cy - r * 0.9, r));
    // y grows downwards, so u points down right and v down left. The square reaches 0.7r on both
    // axes, which puts the heart's tip about 0.99r below cy.
    const double u = ((x - cx) + (y - cy)) / std::sqrt(2.0), v = ((y - cy) - (x - cx)) / std::sqrt(2.0);
    const double point = box(u, v, -r * 0.35, -r * 0.35, r * 1.05, r * 1.05);
    return std::min(lobes, point);
}

// The result is measured along the ray from the centre: its sign is right, but it is not the
// distance to the nearest edge.
double star(double x, double y, double s) {
    const double cx = 0.5 * s, cy = 0.52 * s, outer = 0.3 * s, inner = 0.13 * s;
    const double a = std::atan2(y - cy, x - cx) + M_PI / 2, d = std::hypot(x - cx, y - cy);
    // The added 10π keeps fmod's argument positive and is a whole number of sectors, so it shifts
    // nothing. Straight up gives sector 0 and the outer radius, a tip; sector 0.5 gives the inner
    // radius, a notch.
    const double sector = std::fmod(a + 10 * M_PI, 2 * M_PI / 5) / (2 * M_PI / 5);  // 0..1 across a point
    const double edge = inner + (outer - inner) * std::abs(1 - 2 * sector);
    return d - edge;
}

// The returned function holds its own copy of s, so it stays valid after this call.
std::function<double(double, double)> glyphOf(const std::string& category, double s) {
    if (category == "Birthday")
        return [s](double x, double y) {
            const double cake = box(x, y, 0.5 * s, 0.63 * s, 0.22 * s, 0.12 * s);
            const double candle = box(x, y, 0.5 * s, 0.41 * s, 0.025 * s, 0.08 * s);
            const double flame = circle(x, y, 0.5 * s, 0.28 * s, 0.045 * s);
            return std::min({cake, candle, flame});
        };
    if (category == "Anniversary") return [s](double x, double y) { return heart(x, y, s); };
    if (category == "Wedding")
        return [s](double x, double y) {
            return std::min(ring(x, y, 0.4 * s, 0.54 * s, 0.14 * s, 0.05 * s),
                            ring(x, y, 0.6 * s, 0.54 * s, 0.14 * s, 0.05 * s));
        };
    return [s](double x, double y) { return star(x, y, s); };
}

}  // namespace

platform::Image drawCategoryIcon(const std::string& category, int r, int g, int b, int size) {
    platform::Image img{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size * 4))};
    // For size 64, mid is 31.5: the disc is centred at 32 with radius 31.5, leaving half a pixel
    // for its soft edge.
    const double s = size, mid = (size - 1) / 2.0;
    const auto glyph = glyphOf(category, s);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Sampling is at the pixel's centre.
            const double px = x + 0.5, py = y + 0.5;
            const double disc = cover(circle(px, py, mid + 0.5, mid + 0.5, mid));
            const double white = cover(glyph(px, py));
            auto* p = &img.rgba[static_cast<std::size_t>((y * size + x) * 4)];
            // r, g and b must lie in 0..255 for the cast to hold. With r = 100, coverage 0.5 gives
            // 177.5, stored as 177.
            p[0] = static_cast<std::uint8_t>(r + (255 - r) * white);
            p[1] = static_cast<std::uint8_t>(g + (255 - g) * white);
            p[2] = static_cast<std::uint8_t>(b + (255 - b) * white);
            // Alpha comes from the disc alone; the colours are not multiplied by it.
            p[3] = static_cast<std::uint8_t>(disc * 255);
        }
    return img;
}

}  // namespace tools
