/*
 * Shapes text, draws glyphs into atlas pages and resolves font names to loaded fonts. The HarfBuzz
 * font sits on the FreeType face, so both depend on one current pixel size: shape(), metrics() and
 * glyph() set it through setSize() before they touch the face. glyph() answers from its cache and
 * otherwise has rasterize() draw the glyph and pack it into the last page. FontLibrary::get()
 * caches fonts by name and style and falls back to the default family when loading fails.
 */
#include "engine/render/Font.h"

#include <algorithm>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <spdlog/spdlog.h>

#include "engine/Engine.h"

namespace eng {

namespace {

// One library instance serves every face, started by the first call. If the start throws, the
// static stays uninitialised and the next call tries again.
FT_Library freetype() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) throw FontError("FreeType did not start");
        return l;
    }();
    return lib;
}

FT_Face asFace(void* p) { return static_cast<FT_Face>(p); }
hb_font_t* asHb(void* p) { return static_cast<hb_font_t*>(p); }

}  // namespace

std::shared_ptr<Font> Font::load(const std::filesystem::path& file) {
    std::shared_ptr<Font> font(new Font());
    font->file_ = file;
    FT_Face face = nullptr;
    if (FT_New_Face(freetype(), file.c_str(), 0, &face) != 0)
        throw FontError("'" + file.string() + "' is missing or is not a font");
    // Stored before the next check, so that the destructor releases the face if that check throws.
    font->face_ = face;
    if (!FT_IS_SCALABLE(face)) throw FontError("'" + file.string() + "' is not a scalable font");
    // HarfBuzz takes its own reference to the face, so the destructor has two to drop: one through
    // hb_font_destroy, one through FT_Done_Face.
    font->hbFont_ = hb_ft_font_create_referenced(face);
    font->hbBuffer_ = hb_buffer_create();
    return font;
}

std::shared_ptr<Font> Font::loadFromMemory(std::string bytes, const std::string& label) {
    std::shared_ptr<Font> font(new Font());
    font->file_ = label;
    // The bytes move into the font before the face is opened, because FreeType keeps reading from
    // this buffer instead of copying it. They must stay unchanged for as long as the face lives.
    font->bytes_ = std::move(bytes);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(freetype(), reinterpret_cast<const FT_Byte*>(font->bytes_.data()),
                           static_cast<FT_Long>(font->bytes_.size()), 0, &face) != 0)
        throw FontError("'" + label + "' is not a font");
    font->face_ = face;
    if (!FT_IS_SCALABLE(face)) throw FontError("'" + label + "' is not a scalable font");
    font->hbFont_ = hb_ft_font_create_referenced(face);
    font->hbBuffer_ = hb_buffer_create();
    return font;
}

Font::~Font() {
    if (hbBuffer_) hb_buffer_destroy(static_cast<hb_buffer_t*>(hbBuffer_));
    if (hbFont_) hb_font_destroy(asHb(hbFont_));
    if (face_) FT_Done_Face(asFace(face_));
}

// Keeps FreeType and HarfBuzz at the same size. Without hb_ft_font_changed, HarfBuzz would go on
// shaping with the scale of the previous size.
void Font::setSize(int pixelSize) {
    if (pixelSize == currentSize_) return;
    FT_Set_Pixel_Sizes(asFace(face_), 0, static_cast<FT_UInt>(pixelSize));
    hb_ft_font_changed(asHb(hbFont_));
    currentSize_ = pixelSize;
}

void Font::shape(std::string_view utf8, int pixelSize, std::vector<ShapedGlyph>& out) {
    out.clear();
    setSize(pixelSize);
    auto* buf = static_cast<hb_buffer_t*>(hbBuffer_);
    // The buffer is reused between calls; clearing also drops the direction, script and language
    // set for the previous text.
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    // Guesses direction, script and language from the buffer's characters, so the text has to be
    // added first.
    hb_buffer_guess_segment_properties(buf);
    hb_shape(asHb(hbFont_), buf, nullptr, 0);
    unsigned count = 0;
    // After shaping, `codepoint` holds a glyph index rather than a character. Positions come in
    // 1/64 pixel: an advance of 672 becomes 10.5 pixels.
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back({info[i].codepoint, info[i].cluster, static_cast<float>(pos[i].x_advance) / 64.0f,
                       static_cast<float>(pos[i].x_offset) / 64.0f, static_cast<float>(pos[i].y_offset) / 64.0f});
}

LineMetrics Font::metrics(int pixelSize) {
    setSize(pixelSize);
    const FT_Size_Metrics& m = asFace(face_)->size->metrics;
    return {static_cast<float>(m.ascender) / 64.0f, static_cast<float>(m.descender) / 64.0f,
            static_cast<float>(m.height) / 64.0f};
}

// The reference stays valid while further glyphs are added, since std::map does not move its
// entries. A glyph that could not be drawn is cached too, as an empty slot, and is not tried
// again.
const GlyphSlot& Font::glyph(std::uint32_t glyphIndex, int pixelSize) {
    const auto key = std::make_pair(glyphIndex, pixelSize);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    setSize(pixelSize);
    return glyphs_.emplace(key, rasterize(glyphIndex)).first->second;
}

// Draws at whatever size the face has now, so the caller must have called setSize().
GlyphSlot Font::rasterize(std::uint32_t glyphIndex) {
    GlyphSlot slot;
    FT_Face face = asFace(face_);
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return slot;  // drawn as nothing
    const FT_Bitmap& bm = face->glyph->bitmap;
    slot.width = static_cast<int>(bm.width);
    slot.height = static_cast<int>(bm.rows);
    slot.bearingX = face->glyph->bitmap_left;
    slot.bearingY = face->glyph->bitmap_top;
    // A blank glyph such as a space takes no atlas room.
    if (slot.width == 0 || slot.height == 0) return slot;
    // With its border a glyph must fit one page, so 1022 pixels is the largest side; a bigger one
    // becomes an empty slot.
    if (slot.width + 2 > PageSize || slot.height + 2 > PageSize) {
        slot.width = slot.height = 0;
        return slot;
    }
    // Shelf packing with a pixel of space around each glyph so linear filtering stays clean.
    if (pages_.empty() || shelfX_ + slot.width + 2 > PageSize) {
        // The row is full, so the next shelf starts below its tallest glyph. With shelfX_ at 1000,
        // a glyph 30 wide needs 1032 pixels and moves down.
        shelfX_ = 0;
        shelfY_ += shelfHeight_;
        shelfHeight_ = 0;
    }
    // Also needed when the shelf did not change: a glyph taller than its neighbours may reach past
    // the bottom. With shelfY_ at 990, a height of 33 ends at 1025 and opens a new page.
    if (pages_.empty() || shelfY_ + slot.height + 2 > PageSize) {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(PageSize * PageSize * 4), 0);
        // Colour is white even where alpha is 0, so filtering at a glyph's edge blends no black
        // in. Only alpha is written later.
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
        pages_.push_back(
            std::make_shared<Texture2D>(PageSize, PageSize, std::move(px), "glyphs " + std::to_string(pages_.size())));
        pages_.back()->generateMipmaps = false;  // glyphs are drawn at the size they were made
        shelfX_ = shelfY_ = shelfHeight_ = 0;
    }
    auto& page = *pages_.back();
    std::vector<std::uint8_t>& px = page.mutablePixels();
    const int x0 = shelfX_ + 1, y0 = shelfY_ + 1;
    for (int row = 0; row < slot.height; ++row) {
        // Bitmap rows may be padded, so they are stepped by pitch, not by width.
        const unsigned char* src = bm.buffer + row * bm.pitch;
        // Each coverage byte goes to the alpha of its pixel: for x0 = y0 = 1, the first lands at
        // (1024 + 1) * 4 + 3 = 4103.
        for (int col = 0; col < slot.width; ++col)
            px[static_cast<std::size_t>(((y0 + row) * PageSize + x0 + col) * 4 + 3)] = src[col];
    }
    slot.page = static_cast<int>(pages_.size()) - 1;
    const float ps = static_cast<float>(PageSize);
    slot.u0 = static_cast<float>(x0) / ps;
    slot.v0 = static_cast<float>(y0) / ps;
    slot.u1 = static_cast<float>(x0 + slot.width) / ps;
    slot.v1 = static_cast<float>(y0 + slot.height) / ps;
    shelfX_ += slot.width + 2;
    shelfHeight_ = std::max(shelfHeight_, slot.height + 2);
    return slot;
}

std::filesystem::path FontLibrary::findFamily(const std::string& family, FontStyle style) {
    // fontconfig keeps its configuration until FcFini; releasing it at exit keeps leak checks clean.
    struct Fontconfig {
        bool ready = FcInit();
        ~Fontconfig() {
            if (ready) FcFini();
        }
    };
    static const Fontconfig fc;
    if (!fc.ready) return {};
    // The name is parsed as a fontconfig pattern. Both substitutions below must run before
    // FcFontMatch, which picks the closest installed font, so an unknown family usually yields
    // another font's file, not an empty path.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return {};
    if (style == FontStyle::Bold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::filesystem::path file;
    FcChar8* path = nullptr;
    // `path` points into `match`, so it is copied into `file` before the pattern is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

std::shared_ptr<Font> FontLibrary::get(const std::string& nameOrFile, FontStyle style) {
    const std::string name = nameOrFile.empty() ? DefaultFamily : nameOrFile;
    const auto key = std::make_pair(name, style);
    auto& fonts = state().fonts;
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;

    std::shared_ptr<Font> font;
    const bool isFile = name.ends_with(".ttf") || name.ends_with(".otf") || name.ends_with(".ttc") ||
                        name.ends_with(".TTF") || name.ends_with(".OTF");
    try {
        std::filesystem::path file = name;
        // Without a current engine a relative path is left as it is and resolves against the
        // working directory.
        if (isFile && file.is_relative() && Engine::current()) file = Engine::current()->options().resourcesDir / file;
        if (!isFile) file = findFamily(name, style);
        if (file.empty()) throw FontError("fontconfig finds no font for '" + name + "'");
        font = Font::load(file);
    } catch (const FontError& e) {
        // Ends the recursion: the call below asks for the default family, whose own failure has to
        // reach the caller.
        if (name == DefaultFamily) throw;
        spdlog::error("font '{}' not loaded ({}); using {}", name, e.what(), DefaultFamily);
        font = get(DefaultFamily, style);
    }
    fonts[key] = font;
    return font;
}

}  // namespace eng
