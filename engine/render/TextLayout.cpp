/*
 * Lays a text out as textured glyph quads, cached in the text's own mesh. TextLayout::meshFor
 * returns that mesh while it still matches; otherwise it settles the font size, by bisection when
 * best fit is on, and has build fill the mesh again. The fit test and build both wrap through
 * ShapedText, so a size found to fit breaks into the same lines when built. Layout is done in
 * pixels: the rectangle is divided by unitsPerPixel on the way in and the quads are multiplied by
 * it on the way out.
 */
#include "engine/render/TextMesh.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// The end is exclusive. Spaces skipped at a wrap lie between one line's end and the next one's
// begin, so they belong to neither.
struct Line {
    std::size_t begin, end;  // glyph range in the shaped paragraph
    float width;
};

// Greedy wrapping at spaces; a word wider than the line is broken between glyphs, and then
// the answer is true.
bool breakLines(const std::vector<ShapedGlyph>& glyphs, std::string_view text, float maxWidth, bool wrap,
                std::vector<Line>& lines) {
    auto isSpace = [&](std::size_t i) { return glyphs[i].cluster < text.size() && text[glyphs[i].cluster] == ' '; };
    auto widthOf = [&](std::size_t b, std::size_t e) {
        while (e > b && isSpace(e - 1)) --e;  // trailing spaces do not count for alignment
        float w = 0;
        for (std::size_t i = b; i < e; ++i) w += glyphs[i].advance;
        return w;
    };
    bool brokeWord = false;
    std::size_t start = 0, lastSpace = SIZE_MAX;
    float width = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Requiring i > start leaves at least one glyph on each line, even when maxWidth is zero
        // or negative. Spaces never start a wrap; they hang over the edge. With advances of 10,
        // maxWidth 45 and "aa bbb", the second b would reach 50: the line [0, 2) of width 20 is
        // stored, start becomes 3, and width is summed again to 10 before that b is added.
        if (wrap && i > start && !isSpace(i) && width + glyphs[i].advance > maxWidth + 0.01f) {
            // A space at the very start of the line is no place to break, as it would leave an
            // empty line.
            const bool atSpace = lastSpace != SIZE_MAX && lastSpace > start;
            brokeWord = brokeWord || !atSpace;
            std::size_t end = atSpace ? lastSpace : i;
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
    // Runs for an empty paragraph too, so a blank line still takes up height.
    lines.push_back({start, glyphs.size(), widthOf(start, glyphs.size())});
    return brokeWord;
}

// A text shaped paragraph by paragraph (at its line breaks) and wrapped into lines.
struct ShapedText {
    struct Placed {
        std::size_t paragraph;
        Line line;
    };
    std::vector<std::vector<ShapedGlyph>> paragraphs;
    std::vector<std::size_t> starts;  // byte offset of each paragraph in the text
    std::vector<Placed> lines;
    bool brokeWord = false;
    float widest = 0;  // pixels

    // A trailing line break yields a last, empty paragraph, and so does an empty text. There is
    // therefore always at least one line, which the subtraction in height relies on.
    ShapedText(Font& font, const Text& t, int pixelSize, float maxWidth) {
        std::string_view all = t.text;
        std::vector<Line> broken;
        for (std::size_t from = 0;;) {
            const std::size_t nl = all.find('\n', from);
            std::string_view para = all.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
            paragraphs.emplace_back();
            starts.push_back(from);
            font.shape(para, pixelSize, paragraphs.back());
            broken.clear();
            // breakLines must stay left of the ||: the other way round, one broken word would keep
            // later paragraphs from being wrapped at all.
            brokeWord = breakLines(paragraphs.back(), para, maxWidth, t.wrap, broken) || brokeWord;
            for (auto& l : broken) {
                lines.push_back({paragraphs.size() - 1, l});
                widest = std::max(widest, l.width);
            }
            if (nl == std::string_view::npos) break;
            from = nl + 1;
        }
    }

    // From the first line's ascender to the last line's descender.
    float height(const LineMetrics& m, float lineSpacing) const {
        return m.ascender - m.descender + m.height * lineSpacing * static_cast<float>(lines.size() - 1);
    }
};

// The largest whole size of t's best-fit range that fits rect (the smallest when none does).
// Fitting gets harder as the size grows, so the range is halved until one size is left; the
// largest size is tried first, as short labels keep it.
float bestFitSize(const Text& t, const Rect& rect, float scale) {
    // Keeps 1 <= lo <= hi whatever the text asks for: a minimum of 40 with a maximum of 20 gives
    // 20 for both.
    const int lo = std::max(1, std::min(t.resizeTextMinSize, t.resizeTextMaxSize));
    const int hi = std::max(lo, t.resizeTextMaxSize);
    Font& font = *FontLibrary::get(t.font, t.fontStyle);
    auto fitsAt = [&](int size) {
        const int px = TextMesh::pixelSizeAt(static_cast<float>(size), scale);
        return px > 0 && TextLayout::fits(font, t, rect, px, 1.0f / scale);
    };
    if (fitsAt(hi)) return static_cast<float>(hi);
    // Stays at lo when no size fits. With lo 10, hi 40 and 23 the largest that fits, the sizes
    // tried after 40 are 24, 16, 20, 22 and 23.
    int best = lo;
    for (int a = lo, b = hi - 1; a <= b;) {
        const int mid = a + (b - a) / 2;
        if (fitsAt(mid)) {
            best = mid;
            a = mid + 1;
        } else {
            b = mid - 1;
        }
    }
    return static_cast<float>(best);
}

}  // namespace

bool TextLayout::fits(Font& font, const Text& t, const Rect& rect, int pixelSize, float unitsPerPixel) {
    const float maxWidth = rect.width / unitsPerPixel, maxHeight = rect.height / unitsPerPixel;
    const ShapedText shaped(font, t, pixelSize, maxWidth);
    // A word broken between glyphs rejects the size even though its pieces fit the width. Without
    // wrapping no word is broken, and the widest line decides.
    return !shaped.brokeWord && shaped.widest <= maxWidth + 0.01f &&
           shaped.height(font.metrics(pixelSize), t.lineSpacing) <= maxHeight + 0.01f;
}

void TextLayout::build(TextMesh& mesh, const Text& t, const Rect& rect, int pixelSize, float unitsPerPixel) {
    mesh.text = t.text;
    mesh.fontName = t.font;
    mesh.style = t.fontStyle;
    mesh.fontSize = t.fontSize;
    mesh.bestFit = t.resizeTextForBestFit;
    mesh.minSize = t.resizeTextMinSize;
    mesh.maxSize = t.resizeTextMaxSize;
    mesh.pixelSize = pixelSize;
    mesh.rect = rect;
    mesh.alignment = t.alignment;
    mesh.wrap = t.wrap;
    mesh.lineSpacing = t.lineSpacing;
    mesh.quads.clear();
    mesh.lineCount = 0;
    mesh.preferredWidth = 0;
    if (std::shared_ptr<Font> font = FontLibrary::get(t.font, t.fontStyle); font != mesh.font)
        mesh.font = std::move(font);
    // The mesh has been emptied by now, so a reused one keeps no old quads.
    if (pixelSize <= 0 || t.text.empty()) return;
    Font& font = *mesh.font;

    const LineMetrics m = font.metrics(pixelSize);
    const float lineHeight = m.height * t.lineSpacing;
    const ShapedText shaped(font, t, pixelSize, rect.width / unitsPerPixel);
    // Which letter (code point) each byte of the text belongs to, for per-letter looks.
    std::vector<int> letterAt(t.text.size());
    for (std::size_t b = 0, letter = 0; b < t.text.size(); ++b) {
        // UTF-8 continuation bytes (10xxxxxx) stay with the letter before them: a two-byte letter
        // followed by "!" gives 0, 0, 1. Line breaks count as letters too.
        if (b > 0 && (static_cast<unsigned char>(t.text[b]) & 0xC0) != 0x80) ++letter;
        letterAt[b] = static_cast<int>(letter);
    }

    // Alignments run row by row, three to a row: 5 is column 2, row 1, which is right and middle.
    const int column = static_cast<int>(t.alignment) % 3, row = static_cast<int>(t.alignment) / 3;
    const float blockHeight = shaped.height(m, t.lineSpacing);
    const float top = rect.yMax() / unitsPerPixel, bottom = rect.yMin() / unitsPerPixel;
    // y grows upwards. A block taller than the rectangle spills out below when aligned to the top,
    // on both sides in the middle, and above at the bottom.
    float blockTop = top;
    if (row == 1) blockTop = (top + bottom) / 2 + blockHeight / 2;
    if (row == 2) blockTop = bottom + blockHeight;

    for (std::size_t k = 0; k < shaped.lines.size(); ++k) {
        const Line& line = shaped.lines[k].line;
        const auto& glyphs = shaped.paragraphs[shaped.lines[k].paragraph];
        const std::size_t start = shaped.starts[shaped.lines[k].paragraph];
        mesh.preferredWidth = std::max(mesh.preferredWidth, line.width * unitsPerPixel);
        float penX = rect.xMin() / unitsPerPixel;
        if (column == 1) penX = (rect.xMin() / unitsPerPixel + rect.xMax() / unitsPerPixel - line.width) / 2;
        if (column == 2) penX = rect.xMax() / unitsPerPixel - line.width;
        penX = std::round(penX);
        const float baseline = std::round(blockTop - m.ascender - lineHeight * static_cast<float>(k));
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const ShapedGlyph& g = glyphs[i];
            const GlyphSlot& s = font.glyph(g.glyph, pixelSize);
            // Glyphs without a bitmap, such as spaces, make no quad but still move the pen.
            if (s.width > 0) {
                // Only the quad's position is rounded; the pen keeps its fractions, so rounding
                // errors do not add up along the line.
                const float x0 = std::round(penX + g.xOffset) + static_cast<float>(s.bearingX);
                const float y1 = baseline + g.yOffset + static_cast<float>(s.bearingY);
                // The bottom edge takes v1 and the top edge v0. Clusters count from their
                // paragraph's start, hence the added offset.
                mesh.quads.push_back({x0 * unitsPerPixel, (y1 - static_cast<float>(s.height)) * unitsPerPixel,
                                      (x0 + static_cast<float>(s.width)) * unitsPerPixel, y1 * unitsPerPixel, s.u0,
                                      s.v1, s.u1, s.v0, s.page,
                                      letterAt[std::min(start + g.cluster, letterAt.size() - 1)]});
            }
            penX += g.advance;
        }
    }
    mesh.lineCount = static_cast<int>(shaped.lines.size());
}

TextMesh& TextLayout::meshFor(Text& t, const Rect& rect, float scale) {
    if (!t.mesh) t.mesh = std::make_shared<TextMesh>();
    TextMesh& mesh = *t.mesh;
    if (mesh.font && mesh.matches(t, scale, rect)) return mesh;
    // A zero, negative, infinite or NaN scale gives pixel size 0, for which build leaves the mesh
    // without quads, and 1 stands in for the reciprocal.
    const bool drawable = scale > 0 && std::isfinite(scale);
    const float size = drawable && t.resizeTextForBestFit && !t.text.empty() ? bestFitSize(t, rect, scale) : t.fontSize;
    const int pixelSize = drawable ? TextMesh::pixelSizeAt(size, scale) : 0;
    build(mesh, t, rect, pixelSize, drawable ? 1.0f / scale : 1.0f);
    mesh.scale = scale;
    mesh.sizeUsed = size;
    return mesh;
}

}  // namespace eng
