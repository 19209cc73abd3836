#pragma once
// A text laid out in its rectangle: glyph quads in the object's own units, and what they were
// made from, so that an unchanged text is not laid out again (an idle frame does no work and
// allocates nothing).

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
};

struct TextMesh {
    // What the layout was made from.
    std::string text;
    std::string fontName;
    FontStyle style = FontStyle::Normal;
    int pixelSize = 0;
    Rect rect;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;

    std::shared_ptr<Font> font;
    std::vector<GlyphQuad> quads;
    int lineCount = 0;
    float preferredWidth = 0;  // own units: the widest line

    bool matches(const Text& t, int px, const Rect& r) const {
        return px == pixelSize && r == rect && t.alignment == alignment && t.wrap == wrap &&
               t.lineSpacing == lineSpacing && t.fontStyle == style && t.text == text && t.font == fontName;
    }
};

class TextLayout {
public:
    // Lays out t in rect, rasterising glyphs at pixelSize (the font size in screen pixels);
    // unitsPerPixel converts back to the object's units.
    static void build(TextMesh& mesh, const Text& t, const Rect& rect, int pixelSize, float unitsPerPixel);
    // The mesh of t for this frame: reused when nothing changed.
    static TextMesh& meshFor(Text& t, const Rect& rect, int pixelSize, float unitsPerPixel);
};

}  // namespace eng
