/*
 * Plain value types for positions, colours and planar placements. Affine2D is built by compose,
 * chained with the product, and taken apart again by rotationDeg and scale. Depth takes no part in
 * the linear math: it is only added or negated.
 */
#pragma once
// Small value types shared by the scene and the components.

#include <cmath>

namespace eng {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color a, Color b) = default;
};

// A 2D affine placement: rotation about z and scale in the plane; z is carried along.
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1;  // linear part, columns (a,b) and (c,d)
    float tx = 0, ty = 0, tz = 0;

    // Scales first, then rotates, then moves. A rotation of 90 with scale (2, 3) sends the x axis
    // to about (0, 2) and the y axis to about (-3, 0); scale.z is not used.
    static Affine2D compose(Vec3 position, float rotationDeg, Vec3 scale) {
        const float r = rotationDeg * 3.14159265358979f / 180.0f;
        const float cs = std::cos(r), sn = std::sin(r);
        return {cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, position.x, position.y, position.z};
    }
    // m * n applies n first and then m, so a parent's placement stands on the left of its child's.
    friend Affine2D operator*(const Affine2D& m, const Affine2D& n) {
        return {m.a * n.a + m.c * n.b,
                m.b * n.a + m.d * n.b,
                m.a * n.c + m.c * n.d,
                m.b * n.c + m.d * n.d,
                m.a * n.tx + m.c * n.ty + m.tx,
                m.b * n.tx + m.d * n.ty + m.ty,
                m.tz + n.tz};
    }
    Vec3 apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, p.z + tz}; }
    // Needs a non-zero determinant, so neither scale may be 0. The new translation is the old one
    // passed through the inverted linear part and negated.
    Affine2D inverse() const {
        const float det = a * d - b * c;
        const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty), -tz};
    }
    float rotationDeg() const { return std::atan2(b, a) * 180.0f / 3.14159265358979f; }
    // The determinant gives y its sign, since sx is a length: scale (-2, 3) without rotation reads
    // back as (2, -3) together with a half turn.
    Vec3 scale() const {
        const float sx = std::sqrt(a * a + b * b);
        const float det = a * d - b * c;
        return {sx, sx == 0 ? 0 : det / sx, 1};
    }
};

}  // namespace eng
