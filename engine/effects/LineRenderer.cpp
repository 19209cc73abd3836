#include "engine/effects/LineRenderer.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// How far a mitre may reach past the half width at a sharp corner (as a multiple of it): past
// that, the corner is drawn narrower rather than as a long spike.
constexpr float MaxMiter = 2;

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The unit left normal of the segment a → b; none for a zero-length one.
Vec2 leftNormal(Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const float len = length(d);
    if (len <= 0) return {};
    return {-d.y / len, d.x / len};
}

}  // namespace

bool LineRenderer::populateMesh(MeshBuilder& mesh) {
    const std::size_t n = positions.size();
    if (n < 2) return false;
    const Affine2D toOwn = useWorldSpace && gameObject() ? gameObject()->worldMatrix().inverse() : Affine2D{};
    points_.clear();
    for (const Vec3& p : positions) {
        const Vec3 q = useWorldSpace ? toOwn.apply(p) : p;
        points_.push_back({{q.x, q.y}, {}, 0});
    }
    const bool closed = loop && n > 2;
    if (closed) points_.push_back(points_.front());  // the closing segment ends where it began
    const std::size_t m = points_.size();

    // Distance along the line, 0..1.
    float total = 0;
    for (std::size_t i = 1; i < m; ++i) {
        total += length(points_[i].p - points_[i - 1].p);
        points_[i].t = total;
    }
    for (auto& pt : points_) pt.t = total > 0 ? pt.t / total : 0;

    // Mitred normals: at each point the average of its two segments' normals, long enough that
    // both edges keep their half width (within MaxMiter).
    for (std::size_t i = 0; i < m; ++i) {
        const bool hasPrev = i > 0 || closed, hasNext = i + 1 < m || closed;
        const std::size_t prev = i > 0 ? i - 1 : m - 2, next = i + 1 < m ? i + 1 : 1;
        const Vec2 before = hasPrev ? leftNormal(points_[prev].p, points_[i].p) : Vec2{};
        const Vec2 after = hasNext ? leftNormal(points_[i].p, points_[next].p) : Vec2{};
        Vec2 sum = before + after;
        float len = length(sum);
        if (len <= 1e-6f) {
            sum = length(after) > 0 ? after : before;
            len = length(sum);
        }
        const float half = widthMultiplier * widthCurve.evaluate(points_[i].t) / 2;
        if (len <= 0) continue;
        const Vec2 unit = sum * (1 / len);
        const Vec2 edge = length(after) > 0 ? after : before;
        const float cosine = unit.x * edge.x + unit.y * edge.y;
        const float reach = std::min(MaxMiter, cosine > 0 ? 1 / cosine : MaxMiter);
        points_[i].normal = unit * (half * reach);
    }

    for (std::size_t i = 0; i + 1 < m; ++i) {
        const Point& a = points_[i];
        const Point& b = points_[i + 1];
        if (length(b.p - a.p) <= 0) continue;
        const Color ca = colorGradient.evaluate(a.t), cb = colorGradient.evaluate(b.t);
        const MeshVertex a0{a.p.x - a.normal.x, a.p.y - a.normal.y, a.t,          0,
                            toByte(ca.r),       toByte(ca.g),       toByte(ca.b), toByte(ca.a)};
        const MeshVertex a1{a.p.x + a.normal.x, a.p.y + a.normal.y, a.t, 1, a0.r, a0.g, a0.b, a0.a};
        const MeshVertex b0{b.p.x - b.normal.x, b.p.y - b.normal.y, b.t,          0,
                            toByte(cb.r),       toByte(cb.g),       toByte(cb.b), toByte(cb.a)};
        const MeshVertex b1{b.p.x + b.normal.x, b.p.y + b.normal.y, b.t, 1, b0.r, b0.g, b0.b, b0.a};
        mesh.quad(a0, a1, b1, b0);
    }
    return !mesh.vertices.empty();
}

}  // namespace eng
