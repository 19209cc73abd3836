/*
 * Finds or makes UI sprites by name, and converts sprites, textures and materials to and from
 * JSON. A name passes from get through the cache to make, which paints a picture from distance
 * functions, fills its pixels directly or loads an image file. Pictures made in code are then
 * copied by pack into one shared atlas, while file pictures keep their own texture. The cache,
 * cut-out textures, atlas and packing position live in state() and last between calls. The codecs
 * store pictures by name, so nameOf has to lead from a texture back to the name that produced it.
 */
#include "engine/ui/SpriteLibrary.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "engine/TextureLoader.h"
#include "engine/ui/UiFieldCodecs.h"

namespace eng {

namespace {

// Draws white shapes with antialiased edges into an RGBA picture. Shapes are given by their
// signed distance (negative inside, in pixels); the coverage of a pixel is the distance clamped
// around its centre, and shapes combine by taking the larger coverage.
class Painter {
public:
    // Coverage starts at 0, a fully transparent picture, with one float per pixel in row order.
    explicit Painter(int w, int h) : w_(w), h_(h), alpha_(static_cast<std::size_t>(w * h), 0.0f) {}

    void shape(const std::function<float(float, float)>& distance) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                // Distances are measured at the pixel's centre, hence the added half. An edge
                // passing through the centre (d = 0) gives coverage 0.5; d = -0.5 gives 1 and d =
                // 0.5 gives 0, so the soft edge is one pixel wide.
                const float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                float& a = alpha_[static_cast<std::size_t>(y * w_ + x)];
                a = std::max(a, std::clamp(0.5f - d, 0.0f, 1.0f));
            }
    }
    // Removes a shape (for cut-outs).
    void erase(const std::function<float(float, float)>& distance) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                // The coverage left is the complement of what shape would paint, and the smaller
                // value wins. Erase after painting the shapes to be cut, since a later shape would
                // fill the hole again.
                const float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                float& a = alpha_[static_cast<std::size_t>(y * w_ + x)];
                a = std::min(a, std::clamp(d + 0.5f, 0.0f, 1.0f));
            }
    }
    std::shared_ptr<Texture2D> texture(const std::string& name) const {
        // Colour stays white even where alpha is 0, so filtering across an edge blends no dark
        // fringe into it and a tint colours the whole shape evenly.
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w_ * h_ * 4), 255);
        for (std::size_t i = 0; i < alpha_.size(); ++i)
            px[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(alpha_[i] * 255));
        return std::make_shared<Texture2D>(w_, h_, std::move(px), name);
    }

private:
    int w_, h_;
    std::vector<float> alpha_;
};

float len(float x, float y) { return std::sqrt(x * x + y * y); }

auto disc(float cx, float cy, float r) {
    return [=](float x, float y) { return len(x - cx, y - cy) - r; };
}
auto ring(float cx, float cy, float r, float halfWidth) {
    // Distance to the circle's line, not to its centre: the band covers radii from r - halfWidth
    // to r + halfWidth.
    return [=](float x, float y) { return std::abs(len(x - cx, y - cy) - r) - halfWidth; };
}
// A line from a to b with round ends, half as thick as given.
auto segment(float ax, float ay, float bx, float by, float halfWidth) {
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        // t is the place along the line nearest to the point. Clamping it to 0..1 measures points
        // past an end from that end, which makes the round caps. The two ends must differ, or this
        // divides by zero.
        const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return len(px - dx * t, py - dy * t) - halfWidth;
    };
}
auto roundRect(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        // The half sizes are reduced by r, and r is taken off the distance again at the end, which
        // rounds the corners. For a 20 by 20 square with r = 4, hx and hy are 6. The centre gives
        // -6 - 4 = -10, its true depth, and the square's sharp corner gives about 5.66 - 4 = 1.66,
        // outside the shape.
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
        const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
        return len(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}
// A filled triangle (corners in any order).
auto triangle(float ax, float ay, float bx, float by, float cx, float cy) {
    return [=](float x, float y) {
        auto edge = [&](float px, float py, float qx, float qy) {
            const float ex = qx - px, ey = qy - py, wx = x - px, wy = y - py;
            const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
            return len(wx - ex * t, wy - ey * t);
        };
        // The distance to the nearest edge has no sign yet; the side tests below supply it.
        const float d = std::min({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
        auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
        const float s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy), s3 = side(cx, cy, ax, ay);
        // A point is inside when it lies on the same side of all three edges. Accepting both signs
        // is what lets the corners run clockwise or anticlockwise; a point exactly on an edge
        // counts as inside.
        const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
        return inside ? -d : d;
    };
}

// Icons on a 96-pixel grid, y downwards, drawn with 7-pixel strokes.
std::shared_ptr<Texture2D> icon(const std::string& name) {
    // Each branch adds strokes and fills to one painter, and overlaps merge without getting
    // denser. An unlisted name returns null, which make reports as an unknown sprite.
    Painter p(96, 96);
    const float s = 3.5f;
    if (name == "search") {
        p.shape(ring(40, 40, 22, s));
        p.shape(segment(57, 57, 78, 78, s + 1));
    } else if (name == "menu") {
        for (float y : {26.0f, 48.0f, 70.0f}) p.shape(segment(18, y, 78, y, s));
    } else if (name == "back") {
        p.shape(segment(24, 48, 76, 48, s));
        p.shape(segment(24, 48, 46, 26, s));
        p.shape(segment(24, 48, 46, 70, s));
    } else if (name == "close") {
        p.shape(segment(26, 26, 70, 70, s));
        p.shape(segment(70, 26, 26, 70, s));
    } else if (name == "play") {
        p.shape(triangle(30, 18, 30, 78, 80, 48));
    } else if (name == "pause") {
        p.shape(roundRect(26, 20, 42, 76, 3));
        p.shape(roundRect(54, 20, 70, 76, 3));
    } else if (name == "plus") {
        p.shape(segment(48, 20, 48, 76, s));
        p.shape(segment(20, 48, 76, 48, s));
    } else if (name == "photo") {
        auto frame = roundRect(14, 22, 82, 74, 8);
        // The absolute distance to the rectangle's edge, less s, turns the filled shape into an
        // outline reaching s pixels to either side of that edge. The can, video and mail bodies
        // use the same step.
        p.shape([=](float x, float y) { return std::abs(frame(x, y)) - s; });
        p.shape(triangle(22, 68, 44, 42, 62, 68));
        p.shape(triangle(46, 68, 60, 52, 74, 68));
        p.shape(disc(64, 36, 6));
    } else if (name == "music") {
        p.shape(disc(32, 70, 11));
        p.shape(disc(70, 62, 11));
        p.shape(segment(40, 70, 40, 22, s));
        p.shape(segment(78, 62, 78, 16, s));
        p.shape(segment(40, 24, 78, 16, s + 2));
    } else if (name == "check") {
        p.shape(segment(20, 50, 40, 70, s + 1));
        p.shape(segment(40, 70, 78, 28, s + 1));
    } else if (name == "share") {
        p.shape(disc(70, 24, 10));
        p.shape(disc(26, 48, 10));
        p.shape(disc(70, 72, 10));
        p.shape(segment(26, 48, 70, 24, s - 1));
        p.shape(segment(26, 48, 70, 72, s - 1));
    } else if (name == "trash") {
        p.shape(segment(18, 26, 78, 26, s));
        p.shape(segment(38, 16, 58, 16, s));
        auto can = roundRect(26, 26, 70, 82, 6);
        p.shape([=](float x, float y) { return std::abs(can(x, y)) - s; });
        p.shape(segment(40, 38, 40, 70, s - 1));
        p.shape(segment(56, 38, 56, 70, s - 1));
    } else if (name == "star") {
        // Five points around a centre, with outer radius ro and inner radius ri. Angles are in
        // radians: the first tip is at -90 degrees, which is upwards because y grows downwards, so
        // it lands at (48, 12). Tips are 72 degrees apart, and each triangle's base corners lie 36
        // degrees to either side of its tip.
        const float cx = 48, cy = 50, ro = 38, ri = 16;
        for (int i = 0; i < 5; ++i) {
            const float a0 = -1.5708f + static_cast<float>(i) * 1.2566f;
            const float a1 = a0 + 0.6283f, am = a0 - 0.6283f;
            p.shape(triangle(cx + ro * std::cos(a0), cy + ro * std::sin(a0), cx + ri * std::cos(a1),
                             cy + ri * std::sin(a1), cx + ri * std::cos(am), cy + ri * std::sin(am)));
        }
        // The triangles leave the middle open; a disc through their base corners closes it.
        p.shape(disc(cx, cy, ri));
    } else if (name == "download") {
        p.shape(segment(48, 14, 48, 60, s));
        p.shape(segment(48, 62, 28, 42, s));
        p.shape(segment(48, 62, 68, 42, s));
        p.shape(segment(18, 80, 78, 80, s));
    } else if (name == "text") {
        p.shape(segment(20, 20, 76, 20, s));
        p.shape(segment(48, 20, 48, 78, s));
    } else if (name == "magic") {
        p.shape(segment(18, 78, 62, 34, s));
        for (auto [x, y] : {std::pair{70.0f, 18.0f}, {80.0f, 40.0f}, {52.0f, 14.0f}}) {
            p.shape(segment(x - 7, y, x + 7, y, 2.5f));
            p.shape(segment(x, y - 7, x, y + 7, 2.5f));
        }
    } else if (name == "beat") {
        const float xs[] = {20, 36, 52, 68}, hs[] = {24, 52, 36, 60};
        // Bars rise from a common base at y = 78, so the height is subtracted: the first runs from
        // 78 up to 54 at x = 24, plus the round ends.
        for (int i = 0; i < 4; ++i) p.shape(segment(xs[i] + 4, 78, xs[i] + 4, 78 - hs[i], s + 1));
    } else if (name == "home") {
        p.shape(triangle(12, 48, 48, 14, 84, 48));
        p.shape(roundRect(24, 44, 72, 82, 3));
        // The doorway is cut after the house is painted. It reaches down to 84, past the wall's
        // bottom at 82, so no strip remains below it.
        p.erase(roundRect(40, 58, 56, 84, 2));
    } else if (name == "video") {
        auto body = roundRect(10, 26, 64, 70, 8);
        p.shape([=](float x, float y) { return std::abs(body(x, y)) - s; });
        p.shape(triangle(66, 48, 86, 30, 86, 66));
    } else if (name == "mail") {
        auto body = roundRect(12, 22, 84, 74, 6);
        p.shape([=](float x, float y) { return std::abs(body(x, y)) - s; });
        p.shape(segment(16, 28, 48, 52, s - 1));
        p.shape(segment(80, 28, 48, 52, s - 1));
    } else if (name == "info") {
        p.shape(ring(48, 48, 36, s));
        p.shape(disc(48, 30, 5));
        p.shape(segment(48, 44, 48, 68, s));
    } else {
        return nullptr;
    }
    return p.texture("icon:" + name);
}

// Accepts text only if the whole of it is a number from lo to hi; "12px" fails because stoi stops
// before the end. stoi throws on text without digits or a number too large for int, which also
// becomes false. On failure out keeps its value.
bool parseSize(const std::string& text, int& out, int lo, int hi) {
    try {
        std::size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used != text.size() || v < lo || v > hi) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Places pictures left to right on shelves, each as high as its tallest picture plus the gap. The
// picture must hold four bytes per pixel. A false result leaves the sprite unchanged, so the
// caller can go on using the picture's own texture; inset trims the visible rectangle on all four
// sides without trimming the copied pixels.
bool SpriteLibrary::pack(Sprite& sprite, const Texture2D& picture, int inset) {
    constexpr int Size = 1024, Gap = 4;
    const int w = picture.width(), h = picture.height();
    if (w + Gap > Size || h + Gap > Size) return false;
    State& s = state();
    if (!s.atlas) {
        s.atlas = std::make_shared<Texture2D>(Size, Size, std::vector<std::uint8_t>(Size * Size * 4, 0), "ui atlas");
        // In smaller mip levels the narrow gaps would shrink away and neighbouring pictures would
        // bleed into each other.
        s.atlas->generateMipmaps = false;
        s.shelfX = s.shelfY = s.shelfHeight = 0;
    }
    // A width of 28 still fits at shelfX 992 (992 + 28 + 4 = 1024) but at 993 starts a new shelf
    // below the tallest picture of this one.
    if (s.shelfX + w + Gap > Size) {
        s.shelfX = 0;
        s.shelfY += s.shelfHeight;
        s.shelfHeight = 0;
    }
    if (s.shelfY + h + Gap > Size) return false;  // full: the picture keeps its own texture
    // Half the gap goes on each side, leaving four clear pixels between neighbours and two at the
    // atlas border.
    const int x0 = s.shelfX + Gap / 2, y0 = s.shelfY + Gap / 2;
    auto& dst = s.atlas->mutablePixels();
    const auto& src = picture.pixels();
    for (int y = 0; y < h; ++y)
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(y * w * 4), w * 4,
                    dst.begin() + static_cast<std::ptrdiff_t>(((y0 + y) * Size + x0) * 4));
    sprite.texture = s.atlas;
    sprite.rect = {x0 + inset, y0 + inset, w - 2 * inset, h - 2 * inset};
    s.shelfX += w + Gap;
    s.shelfHeight = std::max(s.shelfHeight, h + Gap);
    return true;
}

std::shared_ptr<Sprite> SpriteLibrary::get(const std::string& name) {
    // Package sprites are asked for on each call and not stored in this cache, so the answer
    // follows the packages the callback knows at that moment.
    if (name.starts_with("package:")) {
        auto sprite = state().packageSprites ? state().packageSprites(name) : nullptr;
        if (!sprite) spdlog::error("unknown sprite '{}' (no loaded package holds it)", name);
        return sprite;
    }
    // Callers asking for the same name share one sprite object, so a change to it shows for all of
    // them.
    if (auto it = state().cache.find(name); it != state().cache.end()) return it->second;
    auto sprite = make(name);
    // Failures are not stored: a later call tries again, and logs again if it still fails.
    if (sprite) state().cache[name] = sprite;
    return sprite;
}

std::shared_ptr<Texture2D> SpriteLibrary::texture(const std::string& name) {
    auto s = get(name);
    if (!s) return nullptr;
    // A rectangle without a size stands for the whole texture, so there is nothing to cut.
    if (s->rect.width <= 0 || s->rect.height <= 0) return s->texture;
    // A raw image shows a whole texture: cut the sprite's part out of the atlas, once.
    if (auto it = state().textures.find(name); it != state().textures.end()) return it->second;
    // Source rows are tw pixels wide while the cut's rows are w, so the copy goes row by row with
    // a separate stride for each.
    const int w = s->rect.width, h = s->rect.height, tw = s->texture->width();
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
    const auto& src = s->texture->pixels();
    for (int y = 0; y < h; ++y)
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(((s->rect.y + y) * tw + s->rect.x) * 4), w * 4,
                    px.begin() + static_cast<std::ptrdiff_t>(y * w * 4));
    auto t = std::make_shared<Texture2D>(w, h, std::move(px), name);
    // Storing the cut saves repeating the copy and also lets nameOf recognise this texture by its
    // address when it is written out.
    state().textures[name] = t;
    return t;
}

std::shared_ptr<Sprite> SpriteLibrary::make(const std::string& name) {
    auto sprite = std::make_shared<Sprite>();
    sprite->name = name;
    const std::size_t colon = name.find(':');
    // "round:12" splits into kind "round" and arg "12"; a name without a colon is all kind with an
    // empty arg.
    const std::string kind = name.substr(0, colon), arg = colon == std::string::npos ? "" : name.substr(colon + 1);
    int n = 0;
    if (name == "white") {
        // Drawn from its middle only, so filtering never reaches the atlas around it.
        sprite->texture = std::make_shared<Texture2D>(8, 8, std::vector<std::uint8_t>(256, 255), name);
        sprite->rect = {2, 2, 4, 4};
    } else if (kind == "round" && parseSize(arg, n, 1, 256)) {
        // The border of n + 1 takes in the corner and its soft edge, leaving two pixels in the
        // middle to stretch. For n = 12 the picture is 28 wide, with borders of 13 and 13.
        const int size = 2 * n + 4;
        Painter p(size, size);
        p.shape(roundRect(0, 0, static_cast<float>(size), static_cast<float>(size), static_cast<float>(n)));
        sprite->texture = p.texture(name);
        const float b = static_cast<float>(n + 1);
        sprite->border = {b, b, b, b};
    } else if ((kind == "circle" || kind == "ring") && parseSize(arg, n, 2, 1024)) {
        Painter p(n, n);
        // Both shapes end half a pixel inside the picture, leaving room for the soft edge. At n =
        // 64, r is 32: the disc has radius 31.5, and the ring is centred on 29 and covers 26.5 to
        // 31.5.
        const float r = static_cast<float>(n) / 2;
        if (kind == "circle")
            p.shape(disc(r, r, r - 0.5f));
        else
            p.shape(ring(r, r, r - 3, 2.5f));
        sprite->texture = p.texture(name);
    } else if (kind == "icon" && colon != std::string::npos) {
        sprite->texture = icon(arg);
    } else if (name == "gradient:up" || name == "gradient:down") {
        std::vector<std::uint8_t> px(4 * 256 * 4, 255);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 4; ++x) {
                // The value is inverted when stored, so "gradient:up" has alpha 0 in the top row
                // and 255 in the bottom one, and "gradient:down" the reverse.
                const int a = name == "gradient:up" ? 255 - y : y;  // rows run top to bottom
                px[static_cast<std::size_t>((y * 4 + x) * 4 + 3)] = static_cast<std::uint8_t>(255 - a);
            }
        sprite->texture = std::make_shared<Texture2D>(4, 256, std::move(px), name);
    } else if (name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".jpeg")) {
        // The override folder wins over the running engine's resource folder. With neither, the
        // name is taken relative to the working directory.
        std::filesystem::path dir = state().resourcesOverride;
        if (dir.empty() && Engine::current()) dir = Engine::current()->options().resourcesDir;
        try {
            sprite->texture = TextureLoader::loadNow(dir / name);
        } catch (const std::exception& e) {
            spdlog::error("sprite '{}' not loaded from {}: {}", name, (dir / name).string(), e.what());
            return nullptr;
        }
    }
    // Reached by names that match no branch, by sizes outside their range and by unlisted icons. A
    // file that fails to load has already returned, so it is not reported twice.
    if (!sprite->texture) {
        spdlog::error("unknown sprite '{}'", name);
        return nullptr;
    }
    const bool fromFile = name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".jpeg");
    if (!fromFile) {
        // Drawn here (not a file): into the shared atlas.
        const auto picture = sprite->texture;
        // Saved because pack overwrites the rectangle and texture. Only "white" has its own
        // rectangle here, so its x of 2 becomes the inset and the sprite still shows just the
        // middle 4 by 4 pixels. If the atlas refuses the picture, both values are put back.
        const SpriteRect own = sprite->rect;
        if (!pack(*sprite, *picture, own.width > 0 ? own.x : 0)) {
            sprite->texture = picture;
            sprite->rect = own;
        }
    }
    return sprite;
}

std::string SpriteLibrary::nameOf(const Texture2D& t) {
    // Checked before the caches because get does not store package sprites there.
    if (t.name().starts_with("package:")) return t.name();
    for (auto& [name, cut] : state().textures)
        if (cut.get() == &t) return name;
    // Only sprites showing their whole texture count. The atlas is shared by many sprites, so its
    // address cannot tell which name was meant; it yields an empty name, which the texture codec
    // turns into an error.
    for (auto& [name, sprite] : state().cache)
        if (sprite && sprite->texture.get() == &t && (sprite->rect.width <= 0 || sprite->rect.height <= 0)) return name;
    return {};
}

// Null is written as JSON null. Only the name is kept, so changes made to the sprite's rectangle
// or border are not saved.
OrderedJson FieldCodec<std::shared_ptr<Sprite>>::write(const std::shared_ptr<Sprite>& v, ReferenceWriter&) {
    if (!v) return nullptr;
    if (v->name.empty()) throw FieldError("a sprite made by code has no name to write");
    return v->name;
}

OrderedJson FieldCodec<std::shared_ptr<Texture2D>>::write(const std::shared_ptr<Texture2D>& v, ReferenceWriter&) {
    if (!v) return nullptr;
    std::string name = SpriteLibrary::nameOf(*v);
    if (name.empty()) throw FieldError("a texture made by code has no name to write");
    return name;
}

// Only what differs from a fresh material: the shader when it is not the default, and the
// property groups that hold something.
OrderedJson FieldCodec<std::shared_ptr<Material>>::write(const std::shared_ptr<Material>& v, ReferenceWriter& w) {
    if (!v) return nullptr;
    OrderedJson out = OrderedJson::object();
    if (v->shader != Material::DefaultShader) out["shader"] = v->shader;
    // Indexing creates a group when its first entry is written, so empty groups leave no key. A
    // texture without a name throws from its own codec and stops the whole material from being
    // written.
    for (auto& [name, f] : v->floats()) out["floats"][name] = writeFloat(f);
    for (auto& [name, c] : v->colors()) out["colors"][name] = FieldCodec<Color>::write(c, w);
    for (auto& [name, t] : v->textures()) out["textures"][name] = FieldCodec<std::shared_ptr<Texture2D>>::write(t, w);
    return out;
}

void FieldCodec<std::shared_ptr<Sprite>>::read(std::shared_ptr<Sprite>& out, const nlohmann::json& j,
                                               ReferenceResolver&) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) throw FieldError("expected a sprite name");
    // The result goes straight into out, so for an unknown name out is already empty when the
    // error is thrown.
    out = SpriteLibrary::get(j.get<std::string>());
    if (!out) throw FieldError("no sprite '" + j.get<std::string>() + "'");
}

void FieldCodec<std::shared_ptr<Texture2D>>::read(std::shared_ptr<Texture2D>& out, const nlohmann::json& j,
                                                  ReferenceResolver&) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) throw FieldError("expected a texture name");
    // Goes through texture and not get, so a name in the atlas yields its own cut-out picture
    // instead of the whole atlas.
    out = SpriteLibrary::texture(j.get<std::string>());
    if (!out) throw FieldError("no texture '" + j.get<std::string>() + "'");
}

void FieldCodec<std::shared_ptr<Material>>::read(std::shared_ptr<Material>& out, const nlohmann::json& j,
                                                 ReferenceResolver& r) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_object()) throw FieldError("expected a material object");
    // Built apart and moved into out only at the end, so an error halfway leaves the previous
    // material in place. Keys that are absent keep the fresh material's defaults, matching what
    // write leaves out.
    auto m = std::make_shared<Material>();
    for (auto& [key, value] : j.items()) {
        if (key == "shader") {
            if (!value.is_string()) throw FieldError("shader: expected a name");
            m->shader = value.get<std::string>();
        } else if (key == "floats") {
            if (!value.is_object()) throw FieldError("floats: expected an object of numbers");
            for (auto& [name, v] : value.items()) {
                if (!v.is_number()) throw FieldError("floats/" + name + ": expected a number");
                m->setFloat(name, v.get<float>());
            }
        } else if (key == "colors") {
            if (!value.is_object()) throw FieldError("colors: expected an object of colours");
            for (auto& [name, v] : value.items()) {
                Color c;
                FieldCodec<Color>::read(c, v, r);
                m->setColor(name, c);
            }
        } else if (key == "textures") {
            if (!value.is_object()) throw FieldError("textures: expected an object of texture names");
            for (auto& [name, v] : value.items()) {
                std::shared_ptr<Texture2D> t;
                // A null here is accepted and sets an empty texture under that name.
                FieldCodec<std::shared_ptr<Texture2D>>::read(t, v, r);
                m->setTexture(name, t);
            }
        } else {
            // Refusing unknown keys makes a misspelt group name fail loudly instead of being
            // dropped.
            throw FieldError("unknown key '" + key + "' of a material");
        }
    }
    out = std::move(m);
}

}  // namespace eng
