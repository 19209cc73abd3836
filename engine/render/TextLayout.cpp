#include "engine/render/TextMesh.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

struct Line {
    std::size_t begin, end;  // glyph range in the shaped paragraph
    float width;
};

// Greedy wrapping at spaces; a word wider than the line is broken between glyphs.
void breakLines(const std::vector<ShapedGlyph>& glyphs, std::string_view text, float maxWidth, bool wrap,
                std::vector<Line>& lines) {
    auto isSpace = [&](std::size_t i) { return glyphs[i].cluster < text.size() && text[glyphs[i].cluster] == ' '; };
    auto widthOf = [&](std::size_t b, std::size_t e) {
        while (e > b && isSpace(e - 1)) --e;  // trailing spaces do not count for alignment
        float w = 0;
        for (std::size_t i = b; i < e; ++i) w += glyphs[i].advance;
        return w;
    };
    std::size_t start = 0, lastSpace = SIZE_MAX;
    float width = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (wrap && i > start && !isSpace(i) && width + glyphs[i].advance > maxWidth + 0.01f) {
            std::size_t end = lastSpace != SIZE_MAX && lastSpace > start ? lastSpace : i;
            lines.push_back({start, end, widthOf(start, end)});
            start = end;
            while (start < glyphs.size() && isSpace(start)) ++start;
            lastSpace = SIZE_MAX;
            width = 0;
            for (std::size_t k = start; k < i; ++k) width += glyphs[k].advance;
        }
        if (isSpace(i)) lastSpace = i;
        width += glyphs[i].advance;
    }
    lines.push_back({start, glyphs.size(), widthOf(start, glyphs.size())});
}

}  // namespace

void TextLayout::build(TextMesh& mesh, const Text& t, const Rect& rect, int pixelSize, float unitsPerPixel) {
    mesh.text = t.text;
    mesh.fontName = t.font;
    mesh.style = t.fontStyle;
    mesh.pixelSize = pixelSize;
    mesh.rect = rect;
    mesh.alignment = t.alignment;
    mesh.wrap = t.wrap;
    mesh.lineSpacing = t.lineSpacing;
    mesh.quads.clear();
    mesh.lineCount = 0;
    mesh.preferredWidth = 0;
    if (!mesh.font) mesh.font = FontLibrary::get(t.font, t.fontStyle);
    else if (mesh.font != FontLibrary::get(t.font, t.fontStyle)) mesh.font = FontLibrary::get(t.font, t.fontStyle);
    if (pixelSize <= 0 || t.text.empty()) return;
    Font& font = *mesh.font;

    const float maxWidth = rect.width / unitsPerPixel;
    const LineMetrics m = font.metrics(pixelSize);
    const float lineHeight = m.height * t.lineSpacing;

    struct Placed {
        std::size_t paragraph;
        Line line;
    };
    std::vector<std::vector<ShapedGlyph>> paragraphs;
    std::vector<std::string_view> paragraphText;
    std::vector<Placed> placed;
    std::string_view all = t.text;
    for (std::size_t from = 0;;) {
        const std::size_t nl = all.find('\n', from);
        std::string_view para = all.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        paragraphs.emplace_back();
        paragraphText.push_back(para);
        font.shape(para, pixelSize, paragraphs.back());
        std::vector<Line> lines;
        breakLines(paragraphs.back(), para, maxWidth, t.wrap, lines);
        for (auto& l : lines) placed.push_back({paragraphs.size() - 1, l});
        if (nl == std::string_view::npos) break;
        from = nl + 1;
    }

    const int column = static_cast<int>(t.alignment) % 3, row = static_cast<int>(t.alignment) / 3;
    const float blockHeight = m.ascender - m.descender + lineHeight * static_cast<float>(placed.size() - 1);
    const float top = rect.yMax() / unitsPerPixel, bottom = rect.yMin() / unitsPerPixel;
    float blockTop = top;
    if (row == 1) blockTop = (top + bottom) / 2 + blockHeight / 2;
    if (row == 2) blockTop = bottom + blockHeight;

    for (std::size_t k = 0; k < placed.size(); ++k) {
        const Line& line = placed[k].line;
        const auto& glyphs = paragraphs[placed[k].paragraph];
        mesh.preferredWidth = std::max(mesh.preferredWidth, line.width * unitsPerPixel);
        float penX = rect.xMin() / unitsPerPixel;
        if (column == 1) penX = (rect.xMin() / unitsPerPixel + rect.xMax() / unitsPerPixel - line.width) / 2;
        if (column == 2) penX = rect.xMax() / unitsPerPixel - line.width;
        penX = std::round(penX);
        const float baseline = std::round(blockTop - m.ascender - lineHeight * static_cast<float>(k));
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const ShapedGlyph& g = glyphs[i];
            const GlyphSlot& s = font.glyph(g.glyph, pixelSize);
            if (s.width > 0) {
                const float x0 = std::round(penX + g.xOffset) + static_cast<float>(s.bearingX);
                const float y1 = baseline + g.yOffset + static_cast<float>(s.bearingY);
                mesh.quads.push_back({x0 * unitsPerPixel, (y1 - static_cast<float>(s.height)) * unitsPerPixel,
                                      (x0 + static_cast<float>(s.width)) * unitsPerPixel, y1 * unitsPerPixel, s.u0, s.v1,
                                      s.u1, s.v0, s.page});
            }
            penX += g.advance;
        }
    }
    mesh.lineCount = static_cast<int>(placed.size());
}

TextMesh& TextLayout::meshFor(Text& t, const Rect& rect, int pixelSize, float unitsPerPixel) {
    if (!t.mesh) t.mesh = std::make_shared<TextMesh>();
    if (!t.mesh->font || !t.mesh->matches(t, pixelSize, rect)) build(*t.mesh, t, rect, pixelSize, unitsPerPixel);
    return *t.mesh;
}

}  // namespace eng
