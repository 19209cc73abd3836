/*
 * Turns a JSON description of a texture into an RGBA picture. The size is checked first, then one
 * Canvas receives the layers in their listed order, so a later layer covers or cuts what earlier
 * ones left. Apart from gradients, a shape becomes a signed distance function with a box that
 * bounds it, and the canvas turns the distance at a pixel's centre into coverage. Stars, hearts
 * and confetti first become a list of polygon corners. Colours stay straight-alpha doubles until
 * the finished picture is rounded to bytes, so stacked layers don't add up rounding errors.
 */
#include "tools/TemplateArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tools {

using nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979;

struct P {
    double x, y;
};
using Colour = std::array<double, 4>;  // straight alpha, 0..1

// Divides by 255 and fills in an alpha of 1 when three numbers are given: [255, 0, 0] becomes {1,
// 0, 0, 1}. Numbers outside 0 to 255 are accepted here and clamped in Canvas::image().
Colour colourOf(const json& j) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4)
        throw std::runtime_error("a colour is [r, g, b] or [r, g, b, a]");
    Colour c{};
    for (std::size_t i = 0; i < 4; ++i) c[i] = i < j.size() ? j.at(i).get<double>() / 255.0 : 1.0;
    return c;
}

P pointOf(const json& j) { return {j.at(0).get<double>(), j.at(1).get<double>()}; }

// A picture of straight-alpha colours that shapes are painted over.
class Canvas {
public:
    // The pixels start as zeros, which is fully transparent black.
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h)) {}

    // Paints `colour` where the signed distance (negative inside) says, over the box
    // [x0, x1) × [y0, y1); `soft` blurs the edge.
    void paint(double x0, double y0, double x1, double y1, const Colour& colour, double soft,
               const std::function<double(P)>& distance) {
        // The box grows by soft + 1 because the blurred edge reaches (1 + soft) / 2 pixels beyond
        // the outline. Clipping it to the picture keeps at() within px_, so shapes may hang over
        // the border.
        const int ax = std::max(0, static_cast<int>(std::floor(x0 - soft - 1)));
        const int ay = std::max(0, static_cast<int>(std::floor(y0 - soft - 1)));
        const int bx = std::min(w_, static_cast<int>(std::ceil(x1 + soft + 1)));
        const int by = std::min(h_, static_cast<int>(std::ceil(y1 + soft + 1)));
        const double edge = 1.0 + soft;
        for (int y = ay; y < by; ++y)
            for (int x = ax; x < bx; ++x) {
                const double d = distance({x + 0.5, y + 0.5});
                // Coverage falls in a straight line from 1 at edge / 2 inside the outline to 0 at
                // edge / 2 outside. With soft 0 a centre 0.25 inside gets 0.75; with soft 3 the
                // edge is 4 wide and a centre 1 outside gets 0.25.
                const double cover = std::clamp(0.5 - d / edge, 0.0, 1.0);
                if (cover > 0) over(x, y, colour, cover);
            }
    }
    // Scales down the alpha already there and leaves the colour alone, so a window opens just the
    // layers painted before it; later layers can paint into the hole. The edge is one pixel wide,
    // without a soft setting.
    void cut(double x0, double y0, double x1, double y1, const std::function<double(P)>& distance) {
        for (int y = std::max(0, static_cast<int>(y0) - 1); y < std::min(h_, static_cast<int>(y1) + 2); ++y)
            for (int x = std::max(0, static_cast<int>(x0) - 1); x < std::min(w_, static_cast<int>(x1) + 2); ++x) {
                const double cover = std::clamp(0.5 - distance({x + 0.5, y + 0.5}), 0.0, 1.0);
                at(x, y)[3] *= 1 - cover;
            }
    }
    // Covers the whole picture, yet still blends by the alpha of the colour it is given, so a
    // translucent gradient lets earlier layers show through.
    void fill(const std::function<Colour(P)>& colourAt) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) over(x, y, colourAt({x + 0.5, y + 0.5}), 1);
    }
    int width() const { return w_; }
    int height() const { return h_; }

    platform::Image image() const {
        platform::Image img;
        img.width = w_;
        img.height = h_;
        img.rgba.resize(px_.size() * 4);
        // The clamp is needed because source colours are not range-checked; without it the cast to
        // a byte could wrap. 0.5 becomes 127.5 and rounds to 128.
        for (std::size_t i = 0; i < px_.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c)
                img.rgba[i * 4 + c] = static_cast<std::uint8_t>(std::lround(std::clamp(px_[i][c], 0.0, 1.0) * 255));
        return img;
    }

private:
    Colour& at(int x, int y) { return px_[static_cast<std::size_t>(y * w_ + x)]; }
    // Source-over blending for straight alpha: colours are weighted by their alpha and divided by
    // the resulting one. White at alpha 0.5 over opaque black gives 0.5 grey, opaque; over an
    // empty pixel it stays pure white at alpha 0.5, so no dark fringe appears.
    void over(int x, int y, const Colour& src, double cover) {
        Colour& dst = at(x, y);
        const double a = src[3] * cover;
        const double outA = a + dst[3] * (1 - a);
        // Both alphas are zero here, and the division below would be by zero.
        if (outA <= 0) return;
        // Reads the old dst[3], so the new alpha must be stored after this loop.
        for (std::size_t c = 0; c < 3; ++c) dst[c] = (src[c] * a + dst[c] * dst[3] * (1 - a)) / outA;
        dst[3] = outA;
    }
    int w_, h_;
    std::vector<Colour> px_;
};

// Signed distance to a rounded rectangle. The point is folded into one quadrant, measured against
// the box shrunk by r, and r is taken off again. For a 10 × 10 box at the origin with r 2, the
// point (5, 12) gives qx -3, qy 4 and so 4 - 2 = 2 outside; the centre gives -5.
double roundBox(P p, double x, double y, double w, double h, double r) {
    const double cx = x + w / 2, cy = y + h / 2;
    // A radius above half a side would turn the shrunken box inside out, so a large value ends in
    // a pill or a circle.
    r = std::min({r, w / 2, h / 2});
    const double qx = std::fabs(p.x - cx) - (w / 2 - r), qy = std::fabs(p.y - cy) - (h / 2 - r);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// Unsigned distance to the stretch from a to b: t is the nearest place on it, held between the
// ends. From (0, 0) to (10, 0), the point (13, 4) has t cut from 1.3 to 1 and lies 5 away. The
// 1e-9 keeps a zero-length stretch from dividing by zero.
double segment(P p, P a, P b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / std::max(1e-9, dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Signed distance to a closed polygon (even-odd inside test).
double polygon(P p, const std::vector<P>& v) {
    double d = 1e18;
    bool inside = false;
    // j starts at the last corner, so the closing edge is measured too. An empty list skips the
    // loop and yields a huge outside distance.
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        d = std::min(d, segment(p, v[j], v[i]));
        // Flips for each edge crossed by a ray going right from p. The first test also rules out
        // level edges, whose height difference would be a zero divisor in the second.
        if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside ? -d : d;
}

// Corners alternate between the outer and inner radius, so 5 points give 10 corners 36 degrees
// apart. The -90 puts the first tip at the top, as y grows downwards.
std::vector<P> starPoints(P c, double r, double inner, int points, double rotation) {
    std::vector<P> v;
    for (int i = 0; i < points * 2; ++i) {
        const double a = (rotation - 90) * kPi / 180 + i * kPi / points;
        const double rr = i % 2 == 0 ? r : r * inner;
        v.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    return v;
}

// Samples a heart curve at 72 places. The curve is 32 units wide, so size 34 draws it 32 pixels
// wide. Its y axis points up, hence the minus; the 2 shifts it to sit roughly centred on c.
std::vector<P> heartPoints(P c, double size) {
    std::vector<P> v;
    const double s = size / 34.0;
    for (int i = 0; i < 72; ++i) {
        const double t = i * 2 * kPi / 72;
        const double x = 16 * std::pow(std::sin(t), 3);
        const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        v.push_back({c.x + x * s, c.y - (y + 2) * s});
    }
    return v;
}

// The corners run round the rectangle in order; another order would make the polygon cross itself.
// Positive degrees turn it clockwise on screen, as y grows downwards.
std::vector<P> rotatedRect(P c, double w, double h, double degrees) {
    const double a = degrees * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    std::vector<P> v;
    for (auto [x, y] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
        v.push_back({c.x + x * ca - y * sa, c.y + x * sa + y * ca});
    return v;
}

// Finds the bounding box without room for the blur, which Canvas::paint adds. Each pixel in the
// box is measured against each edge, so cost grows with both.
void paintPolygon(Canvas& canvas, const std::vector<P>& v, const Colour& colour, double soft) {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (auto& p : v) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    canvas.paint(x0, y0, x1, y1, colour, soft, [&v](P p) { return polygon(p, v); });
}

void paintCircle(Canvas& canvas, P c, double r, const Colour& colour, double soft) {
    canvas.paint(c.x - r, c.y - r, c.x + r, c.y + r, colour, soft,
                 [c, r](P p) { return std::hypot(p.x - c.x, p.y - c.y) - r; });
}

// A small generator of our own, so that the same seed draws the same art everywhere.
class Random {
public:
    explicit Random(unsigned seed) : x_(seed * 2654435761u + 1) {}
    // Unsigned arithmetic wraps by definition, which keeps the sequence repeatable. Dropping the
    // low 8 of 32 bits leaves a number below 16777216, so the result is at least 0 and below 1.
    double next() { return ((x_ = x_ * 1103515245u + 12345u) >> 8) / 16777216.0; }

private:
    unsigned x_;
};

void paintLayer(Canvas& canvas, const json& layer) {
    const std::string shape = layer.at("shape");
    const double soft = layer.value("soft", 0.0);
    // Keys are read when the helper is called, so shapes without a "color" or "rect" may leave it
    // out.
    auto colour = [&] { return colourOf(layer.at("color")); };
    auto rect = [&] {
        const json& r = layer.at("rect");
        return std::array<double, 4>{r.at(0).get<double>(), r.at(1).get<double>(), r.at(2).get<double>(),
                                     r.at(3).get<double>()};
    };
    if (shape == "gradient") {
        std::vector<Colour> stops;
        for (auto& c : layer.at("colors")) stops.push_back(colourOf(c));
        if (stops.empty()) throw std::runtime_error("a gradient needs colours");
        const bool radial = layer.value("radial", false);
        const P centre =
            layer.contains("center") ? pointOf(layer.at("center")) : P{canvas.width() / 2.0, canvas.height() / 2.0};
        const double radius = layer.value("radius", std::hypot(canvas.width(), canvas.height()) / 2);
        canvas.fill([&](P p) {
            double t = radial ? std::hypot(p.x - centre.x, p.y - centre.y) / radius : p.y / canvas.height();
            // Spreads t over the gaps between stops. With three stops, 0.75 becomes 1.5: halfway
            // between the second and third colour. At the very end j is held at the last stop, and
            // a single stop fills the picture evenly.
            t = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
            const auto i = std::min(static_cast<std::size_t>(t), stops.size() - 1);
            const auto j = std::min(i + 1, stops.size() - 1);
            const double f = t - static_cast<double>(i);
            Colour c{};
            for (std::size_t k = 0; k < 4; ++k) c[k] = stops[i][k] * (1 - f) + stops[j][k] * f;
            return c;
        });
    } else if (shape == "window") {
        const auto box = rect();
        const double x = box[0], y = box[1], w = box[2], h = box[3];
        const double r = layer.value("radius", 0.0);
        canvas.cut(x, y, x + w, y + h, [=](P p) { return roundBox(p, x, y, w, h, r); });
    } else if (shape == "rect" || shape == "frame") {
        const auto box = rect();
        const double x = box[0], y = box[1], w = box[2], h = box[3];
        const double r = layer.value("radius", 0.0), width = layer.value("width", 4.0);
        const bool outline = shape == "frame";
        canvas.paint(x, y, x + w, y + h, colour(), soft, [=](P p) {
            const double d = roundBox(p, x, y, w, h, r);
            // Keeps the band from the outline to `width` inside it, so a frame never grows beyond
            // its rect. With width 4, d = -2 stays -2, while d = -6 becomes 2, outside.
            return outline ? std::max(d, -(d + width)) : d;
        });
    } else if (shape == "circle" || shape == "ring") {
        const P c = pointOf(layer.at("center"));
        const double r = layer.at("radius").get<double>(), width = layer.value("width", 4.0);
        if (shape == "circle")
            paintCircle(canvas, c, r, colour(), soft);
        else
            canvas.paint(c.x - r, c.y - r, c.x + r, c.y + r, colour(), soft, [=](P p) {
                // The band is measured from its middle line, with its outer side at the radius:
                // radius 25 and width 6 paint from 19 to 25.
                return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - (r - width / 2)) - width / 2;
            });
    } else if (shape == "star") {
        paintPolygon(canvas,
                     starPoints(pointOf(layer.at("center")), layer.at("radius").get<double>(),
                                layer.value("inner", 0.45), layer.value("points", 5), layer.value("rotation", 0.0)),
                     colour(), soft);
    } else if (shape == "heart") {
        paintPolygon(canvas, heartPoints(pointOf(layer.at("center")), layer.at("size").get<double>()), colour(), soft);
    } else if (shape == "balloon") {
        const P c = pointOf(layer.at("center"));
        const double r = layer.at("radius").get<double>(), rx = r * 0.86, ry = r;
        const Colour body = colour();
        // The string first, so the knot covers its top.
        std::vector<P> string;
        // Thirteen points sway by up to 0.08 r and end 2.32 r below the centre, within the box
        // painted below, which reaches 2.4 r.
        for (int i = 0; i <= 12; ++i)
            string.push_back({c.x + std::sin(i * 0.9) * r * 0.08, c.y + ry + r * 0.12 + i * r * 0.1});
        const Colour grey{0.85, 0.85, 0.88, 0.9};
        canvas.paint(c.x - r * 0.2, c.y + ry, c.x + r * 0.2, c.y + ry + r * 1.4, grey, 0, [&string](P p) {
            double d = 1e18;
            for (std::size_t i = 1; i < string.size(); ++i) d = std::min(d, segment(p, string[i - 1], string[i]));
            return d - 0.9;
        });
        canvas.paint(c.x - rx, c.y - ry, c.x + rx, c.y + ry, body, soft, [=](P p) {
            const double ex = (p.x - c.x) / rx, ey = (p.y - c.y) / ry;
            // An approximate ellipse distance, exact along the short axis. With r 100, 10 pixels
            // beyond the side gives 10, but 10 above the top gives 8.6, so the edge there is a
            // little softer.
            return (std::hypot(ex, ey) - 1) * std::min(rx, ry);
        });
        // The knot's tip reaches 2 pixels into the body so that no gap shows between them.
        paintPolygon(canvas,
                     {{c.x - r * 0.1, c.y + ry + r * 0.14}, {c.x + r * 0.1, c.y + ry + r * 0.14}, {c.x, c.y + ry - 2}},
                     body, 0);
        // A highlight, which makes it read as round.
        paintCircle(canvas, {c.x - rx * 0.38, c.y - ry * 0.4}, r * 0.18, {1, 1, 1, 0.45}, r * 0.12);
    } else if (shape == "flower") {
        const P c = pointOf(layer.at("center"));
        const double r = layer.at("radius").get<double>();
        const int petals = layer.value("petals", 6);
        // Petals reach from 0.13 r to 0.97 r, staying within the radius. The centre disc of 0.34 r
        // comes last to cover their inner ends.
        for (int i = 0; i < petals; ++i) {
            const double a = i * 2 * kPi / petals;
            paintCircle(canvas, {c.x + std::cos(a) * r * 0.55, c.y + std::sin(a) * r * 0.55}, r * 0.42, colour(), soft);
        }
        paintCircle(canvas, c, r * 0.34, colourOf(layer.value("centerColor", json::array({255, 214, 90}))), soft);
    } else if (shape == "scatter") {
        Random random(layer.value("seed", 1u));
        std::array<double, 4> area{0, 0, static_cast<double>(canvas.width()), static_cast<double>(canvas.height())};
        if (layer.contains("rect")) area = rect();
        const json sizes = layer.value("sizes", json::array({4, 10}));
        const double smallest = sizes.at(0).get<double>(), largest = sizes.at(1).get<double>();
        std::vector<Colour> colours;
        for (auto& c : layer.at("colors")) colours.push_back(colourOf(c));
        if (colours.empty()) throw std::runtime_error("a scatter needs colours");
        const std::string pieces = layer.value("pieces", "confetti");
        const int count = layer.at("count").get<int>();
        for (int i = 0; i < count; ++i) {
            // Each piece takes four numbers in a fixed order: x, y, size, turn. Braces guarantee
            // that x is drawn before y, which call arguments would not. The turn is drawn even for
            // dots, so changing "pieces" keeps places and sizes.
            const P at{area[0] + random.next() * area[2], area[1] + random.next() * area[3]};
            const double size = smallest + random.next() * (largest - smallest), turn = random.next() * 180;
            const Colour& c = colours[static_cast<std::size_t>(i) % colours.size()];
            if (pieces == "dots")
                paintCircle(canvas, at, size / 2, c, soft);
            else if (pieces == "stars")
                paintPolygon(canvas, starPoints(at, size / 2, 0.45, 5, turn), c, soft);
            else if (pieces == "confetti")
                paintPolygon(canvas, rotatedRect(at, size, size * 0.45, turn), c, soft);
            else
                throw std::runtime_error("unknown scatter pieces '" + pieces + "'");
        }
    } else {
        throw std::runtime_error("unknown shape '" + shape + "'");
    }
}

}  // namespace

platform::Image TemplateArt::draw(const json& texture) {
    const json& size = texture.at("size");
    const int w = size.at(0).get<int>(), h = size.at(1).get<int>();
    // Checked before the canvas is allocated: at 32 bytes a pixel, the largest size already takes
    // 128 MiB, and w * h stays well within an int.
    if (w < 1 || h < 1 || w > 2048 || h > 2048) throw std::runtime_error("a texture's size is 1 to 2048 pixels a side");
    Canvas canvas(w, h);
    for (const json& layer : texture.at("layers")) paintLayer(canvas, layer);
    return canvas.image();
}

}  // namespace tools
