#pragma once
// A font face: HarfBuzz shapes text with it and FreeType draws its glyphs into atlas pages
// (RGBA textures, white with the glyph's coverage as alpha) on first use, per pixel size.
// FontLibrary finds fonts by file or by family name (fontconfig) and keeps them loaded.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/Texture2D.h"
#include "engine/ui/Text.h"

namespace eng {

class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a glyph sits in the atlas, in pixels at its size.
struct GlyphSlot {
    int page = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // texture coordinates, v from the top row
    int width = 0, height = 0;
    int bearingX = 0, bearingY = 0;  // from the pen position to the bitmap's left and top edges
};

struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0;  // byte offset of the character in the shaped text
    float advance = 0, xOffset = 0, yOffset = 0;
};

struct LineMetrics {
    float ascender = 0, descender = 0, height = 0;  // pixels; descender is negative
};

class Font {
public:
    // Throws FontError for a file that is missing or not a font.
    static std::shared_ptr<Font> load(const std::filesystem::path& file);
    // A font from the bytes of a font file (kept by the font); `label` names it in errors and
    // stands for its file. Throws FontError.
    static std::shared_ptr<Font> loadFromMemory(std::string bytes, const std::string& label);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::filesystem::path& file() const { return file_; }
    void shape(std::string_view utf8, int pixelSize, std::vector<ShapedGlyph>& out);
    LineMetrics metrics(int pixelSize);
    const GlyphSlot& glyph(std::uint32_t glyphIndex, int pixelSize);
    const std::vector<std::shared_ptr<Texture2D>>& pages() const { return pages_; }

    static constexpr int PageSize = 1024;

private:
    Font() = default;
    void setSize(int pixelSize);
    GlyphSlot rasterize(std::uint32_t glyphIndex);

    std::filesystem::path file_;
    std::string bytes_;       // the font file when it came from memory (FreeType reads it from here)
    void* face_ = nullptr;    // FT_Face
    void* hbFont_ = nullptr;  // hb_font_t*
    void* hbBuffer_ = nullptr;
    int currentSize_ = 0;
    std::map<std::pair<std::uint32_t, int>, GlyphSlot> glyphs_;
    std::vector<std::shared_ptr<Texture2D>> pages_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
};

class FontLibrary {
public:
    static constexpr const char* DefaultFamily = "DejaVu Sans";
    // A file ("fonts/Name.ttf", relative to the resources folder, or absolute) or a family
    // name found with fontconfig. A font that cannot be loaded is logged once and the default
    // family stands in; throws FontError only when not even that loads.
    static std::shared_ptr<Font> get(const std::string& nameOrFile, FontStyle style = FontStyle::Normal);
    static void clear() { state().fonts.clear(); }
    // A font that get() answers for `name` in both styles (asset packages register theirs), and
    // its removal.
    static void add(const std::string& name, std::shared_ptr<Font> font) {
        for (FontStyle style : {FontStyle::Normal, FontStyle::Bold}) state().fonts[{name, style}] = font;
    }
    static void remove(const std::string& name) {
        for (FontStyle style : {FontStyle::Normal, FontStyle::Bold}) state().fonts.erase({name, style});
    }

private:
    static std::filesystem::path findFamily(const std::string& family, FontStyle style);
    struct State {
        std::map<std::pair<std::string, FontStyle>, std::shared_ptr<Font>> fonts;
    };
    static State& state() { return EngineContext::currentState<State>(); }
};

}  // namespace eng
