#pragma once
// A text laid out in its rectangle: glyph quads in the object's own units, and what they were
// made from, so that an unchanged text is not laid out again (an idle frame does no work and
// allocates nothing). That includes the size that best fit chose.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Font.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace eng {

struct GlyphQuad {
    float x0, y0, x1, y1;  // own units, y up
    float u0, v0, u1, v1;
    int page;
    int letter;  // the code point of the text it shows, counted from 0 (line breaks included)
};

struct TextMesh {
    // What the layout was made from.
    std::string text;
    std::string fontName;
    FontStyle style = FontStyle::Normal;
    float fontSize = 0;
    float scale = 0;  // screen pixels per own unit
    Rect rect;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;
    bool bestFit = false;
    int minSize = 0, maxSize = 0;

    // What it came to.
    float sizeUsed = 0;  // own units: fontSize, or the size best fit chose
    int pixelSize = 0;   // sizeUsed in screen pixels, what the glyphs were drawn at
    std::shared_ptr<Font> font;
    std::vector<GlyphQuad> quads;
    int lineCount = 0;
    float preferredWidth = 0;  // own units: the widest line

    // Whether t drawn at scale s in r looks as laid out. A fixed size is compared in screen
    // pixels, so a scale that wobbles (pulsing labels) within a pixel keeps the layout.
    bool matches(const Text& t, float s, const Rect& r) const {
        const bool sameSize = bestFit ? s == scale && t.resizeTextMinSize == minSize && t.resizeTextMaxSize == maxSize
                                      : t.fontSize == fontSize && pixelSizeAt(t.fontSize, s) == pixelSize;
        return sameSize && r == rect && t.resizeTextForBestFit == bestFit && t.alignment == alignment &&
               t.wrap == wrap && t.lineSpacing == lineSpacing && t.fontStyle == style && t.text == text &&
               t.font == fontName;
    }
    static int pixelSizeAt(float size, float s) {
        const float px = size * s;
        return px > 0 && px < 1e6f ? static_cast<int>(std::lround(px)) : 0;
    }
};

class TextLayout {
public:
    // Lays out t in rect, rasterising glyphs at pixelSize (the font size in screen pixels);
    // unitsPerPixel converts back to the object's units.
    static void build(TextMesh& mesh, const Text& t, const Rect& rect, int pixelSize, float unitsPerPixel);
    // Whether t laid out at pixelSize fits rect: no line wider than it (and, wrapping, no word
    // broken), the lines no taller than it. Shapes the text but draws no glyph.
    static bool fits(Font& font, const Text& t, const Rect& rect, int pixelSize, float unitsPerPixel);
    // The mesh of t for this frame, drawn at scale screen pixels per own unit: reused when
    // nothing changed, else laid out again at fontSize or at the size best fit chooses.
    static TextMesh& meshFor(Text& t, const Rect& rect, float scale);
};

}  // namespace eng
