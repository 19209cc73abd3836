#pragma once
// A text label: shaped with HarfBuzz, drawn from FreeType glyphs, placed in its rectangle by
// alignment, wrapped at the rectangle's width between words when wrap is on. font is a TTF/OTF
// file (absolute, or relative to the resources folder) or a family name that fontconfig finds;
// empty means the default family. With resizeTextForBestFit on, fontSize gives way to the largest
// whole size from resizeTextMinSize to resizeTextMaxSize at which the wrapped text fits the
// rectangle (the smallest when none does); the size found is kept until the text, the
// rectangle, the font or these settings change.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/ui/Graphic.h"

namespace eng {

struct TextMesh;  // the renderer's laid-out glyphs of a text

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold };
inline constexpr std::array<const char*, 9> TextAnchorNames{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                            "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                            "LowerLeft",  "LowerCenter",  "LowerRight"};
inline constexpr std::array<const char*, 2> FontStyleNames{"Normal", "Bold"};
template <>
struct FieldCodec<TextAnchor> : NamedEnumCodec<TextAnchor, TextAnchorNames> {};
template <>
struct FieldCodec<FontStyle> : NamedEnumCodec<FontStyle, FontStyleNames> {};

// How one letter is drawn on top of the text's own look (a letter animation sets these).
struct LetterLook {
    float alpha = 1;  // times the text's alpha; 0 draws nothing of the letter
    float scale = 1;  // about the centre of the letter's glyph
    Vec2 offset;      // own units
};

class Text : public Graphic {
    GLIMMORA_COMPONENT(Text)
public:
    std::string text;
    float fontSize = 32;
    std::string font;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    // One look per letter, letters counted as code points of text (line breaks included); letters
    // past its end, and all of them while it is empty, are drawn as usual. Runtime only.
    std::vector<LetterLook> letterLooks;

    // The renderer's cache of laid-out glyphs; rebuilt when anything above changes.
    std::shared_ptr<TextMesh> mesh;

    static void reflect(TypeBuilder<Text>& t) {
        reflectGraphic(t);
        t.field("text", &Text::text)
            .field("fontSize", &Text::fontSize)
            .field("font", &Text::font)
            .field("fontStyle", &Text::fontStyle)
            .field("alignment", &Text::alignment)
            .field("wrap", &Text::wrap)
            .field("lineSpacing", &Text::lineSpacing)
            .field("resizeTextForBestFit", &Text::resizeTextForBestFit)
            .field("resizeTextMinSize", &Text::resizeTextMinSize)
            .field("resizeTextMaxSize", &Text::resizeTextMaxSize);
    }
};

}  // namespace eng
