// The effect shaders and per-letter looks, read back pixel by pixel: the UI effect's tone
// effects, colour modes, pixelation and blurs as tables of input and output colours; the burn
// dissolve's discarded and glowing pixels at its cut-offs; letters coming in one after another.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/ui/LetterAnimation.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEffect.h"
#include "ui/UiTestSupport.h"

using namespace uitest;

namespace {

// Hands the tests a UiSystem built with default options on the engine that the base class set up.
// The ui held before is released first; a plain assignment would build the new system while the
// old one was still alive on the same engine.
struct RenderScene : UiScene {
    RenderScene() : UiScene(false) {
        ui.reset();
        ui = std::make_unique<eng::UiSystem>(*engine, eng::UiSystemOptions{});
    }
};

// Anchors and pivot are all zero, so x and y place the lower-left corner and the pixels covered
// run from x to x + w - 1. The components text is spliced in after the RectTransform and the array
// is closed here, so callers pass comma-separated objects without a trailing comma or bracket.
std::string box(const std::string& name, int x, int y, int w, int h, const std::string& components) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
        "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
           std::to_string(x) + "," + std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + "," +
           std::to_string(h) + "]}, " + components + "]}";
}

// Fills the texture by asking the callback for one colour per texel, four bytes each in RGBA
// order. Texel (x, y) starts at byte (y * w + x) * 4, so (1, 2) of a 4 wide picture starts at byte
// 36.
std::shared_ptr<eng::Texture2D> picture(int w, int h, const std::function<Rgba(int x, int y)>& colour) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = colour(x, y);
            for (int k = 0; k < 4; ++k)
                px[static_cast<std::size_t>((y * w + x) * 4 + k)] =
                    static_cast<std::uint8_t>(c[static_cast<std::size_t>(k)]);
        }
    return std::make_shared<eng::Texture2D>(w, h, std::move(px), "test picture");
}

// Reports a mismatch without ending the test, so one run can show several wrong channels and
// cases. The default tolerance of 2 leaves room for rounding in the shader and in blending.
void expectColor(const Rgba& got, const Rgba& want, const std::string& where, int tolerance = 2) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], tolerance)
            << where << " channel " << c;
}

TEST(EffectRender, ToneEffectsAndColourModesGiveTheirColours) {
    struct Case {
        const char* effect;  // the UIEffect's fields
        Rgba input, expected;
    };
    // Factors blend between the input and the full effect. Red is grey 0.299 * 255 = 76 at factor
    // 1, and at 0.5 its red channel is halfway between 255 and 76, about 166. Add at 0.5 with 0.2
    // red gives 100 + 0.5 * 51, about 126; Subtract at factor 1 gives 100 - 51 = 49.
    const Case cases[] = {
        {R"("effectMode": "Grayscale", "effectFactor": 1)", {255, 0, 0, 255}, {76, 76, 76, 255}},
        {R"("effectMode": "Grayscale", "effectFactor": 0.5)", {255, 0, 0, 255}, {166, 38, 38, 255}},
        {R"("effectMode": "Sepia", "effectFactor": 1)", {100, 150, 200, 255}, {192, 171, 134, 255}},
        {R"("effectMode": "Sepia", "effectFactor": 1)", {255, 255, 255, 255}, {255, 255, 239, 255}},
        {R"("effectMode": "Nega", "effectFactor": 1)", {255, 128, 0, 255}, {0, 127, 255, 255}},
        {R"("effectMode": "Nega", "effectFactor": 0.5)", {200, 0, 0, 255}, {128, 128, 128, 255}},
        {R"("effectMode": "Grayscale", "effectFactor": 0)", {255, 0, 0, 255}, {255, 0, 0, 255}},
        {R"("colorMode": "Multiply", "colorFactor": 1, "effectColor": [1, 0.5, 0])",
         {255, 255, 255, 255},
         {255, 128, 0, 255}},
        {R"("colorMode": "Fill", "colorFactor": 0.25, "effectColor": [0, 0, 1])",
         {255, 255, 255, 255},
         {191, 191, 255, 255}},
        {R"("colorMode": "Add", "colorFactor": 0.5, "effectColor": [0.2, 0.4, 1])",
         {100, 100, 100, 255},
         {126, 151, 228, 255}},
        {R"("colorMode": "Subtract", "colorFactor": 1, "effectColor": [0.2, 0.2, 0.2])",
         {100, 100, 100, 255},
         {49, 49, 49, 255}},
        {R"("colorMode": "Fill", "colorFactor": 0, "effectColor": [0, 0, 1])", {10, 20, 30, 255}, {10, 20, 30, 255}},
        // The tone effect first, then the colour mode; factors beyond 1 count as 1.
        {R"("effectMode": "Grayscale", "effectFactor": 3, "colorMode": "Multiply", "effectColor": [1, 0, 0])",
         {255, 0, 0, 255},
         {76, 0, 0, 255}},
        // The texture's alpha is kept.
        {R"("effectMode": "Nega", "effectFactor": 1)", {255, 255, 255, 128}, {0, 0, 0, 255}},
    };
    RenderScene r;
    std::string children;
    const int n = static_cast<int>(std::size(cases));
    // Lays the cases out six to a row, 110 pixels apart, leaving 10 pixels between the boxes. Case
    // 13 is column 1 of row 2, at (130, 320).
    for (int i = 0; i < n; ++i)
        children +=
            (i ? "," : "") + box("E" + std::to_string(i), 20 + (i % 6) * 110, 100 + (i / 6) * 110, 100, 100,
                                 std::string(R"({"type": "RawImage"}, {"type": "UIEffect", )") + cases[i].effect + "}");
    r.load(canvasWith("[" + children + "]"));
    // A single flat colour per texture makes the result independent of how texels are filtered, so
    // a wrong pixel points to the colour arithmetic.
    for (int i = 0; i < n; ++i)
        r.get<eng::RawImage>("Canvas/E" + std::to_string(i)).texture =
            picture(4, 4, [&](int, int) { return cases[i].input; });
    const Frame f = r.frame();
    // Samples the middle of each box, using the same grid arithmetic as the layout above; the two
    // have to change together.
    for (int i = 0; i < n; ++i)
        expectColor(f.at(20 + (i % 6) * 110 + 50, 100 + (i / 6) * 110 + 50), cases[i].expected,
                    std::string("case ") + std::to_string(i) + " " + cases[i].effect);
    // Settings that change nothing draw as usual, with the default shader.
    EXPECT_FALSE(r.get<eng::RawImage>("Canvas/E6").effectMaterial);
    // The names carry case indices: E6 is Grayscale at factor 0 and E11 is Fill at colour factor
    // 0. A case inserted before either of them shifts the numbers.
    EXPECT_FALSE(r.get<eng::RawImage>("Canvas/E11").effectMaterial);
}

// Walks one graphic through on, off and on again with another mode, without reloading the scene.
// The effect factor is not given, so pure cyan from red also relies on the default being full
// strength.
TEST(EffectRender, DisablingTheEffectDrawsTheGraphicWithItsOwnMaterialAgain) {
    RenderScene r;
    r.load(canvasWith(
        "[" + box("Photo", 0, 0, 200, 200, R"({"type": "RawImage"}, {"type": "UIEffect", "effectMode": "Nega"})") +
        "]"));
    auto& raw = r.get<eng::RawImage>("Canvas/Photo");
    raw.texture = picture(4, 4, [](int, int) { return Rgba{255, 0, 0, 255}; });
    expectColor(r.frame().at(100, 100), {0, 255, 255, 255}, "negative");
    EXPECT_FALSE(raw.material);  // the scene's material is left alone
    // The image keeps its texture, so the next frame has to come out in plain red; a leftover
    // effect material would still show cyan.
    r.get<eng::UIEffect>("Canvas/Photo").setEnabled(false);
    expectColor(r.frame().at(100, 100), {255, 0, 0, 255}, "effect disabled");
    auto& effect = r.get<eng::UIEffect>("Canvas/Photo");
    effect.setEnabled(true);
    effect.effectMode = eng::EffectMode::Grayscale;  // a reactor changing it between frames
    expectColor(r.frame().at(100, 100), {76, 76, 76, 255}, "enabled again, now grey");
}

TEST(EffectRender, PixelationMakesEqualSquareBlocksOfTheShownTexture) {
    struct Case {
        // The factor sets the number of cells across the picture rather than a fixed block size: 8
        // cells at factor 1 and 16 at 0.5. That gives 64 / 8 = 8 pixels, 64 / 16 = 4 and 128 / 8 =
        // 16.
        int size;  // texture and screen pixels, drawn one to one
        float factor;
        int block;  // pixels
    };
    for (const Case c : {Case{64, 1, 8}, Case{64, 0.5f, 4}, Case{128, 1, 16}}) {
        RenderScene r;
        // The box sits at the origin and is as large as the texture, so screen coordinates equal
        // block coordinates and the remainders below need no offset.
        r.load(canvasWith("[" +
                          box("Photo", 0, 0, c.size, c.size,
                              R"({"type": "RawImage"}, {"type": "UIEffect", "effectMode": "Pixel", "effectFactor": )" +
                                  std::to_string(c.factor) + "}") +
                          "]"));
        // Every texel different: red across, green up.
        r.get<eng::RawImage>("Canvas/Photo").texture = picture(c.size, c.size, [&](int x, int y) {
            return Rgba{x * 255 / (c.size - 1), y * 255 / (c.size - 1), 0, 255};
        });
        const Frame f = r.frame();
        // Counts colour changes across the vertical block borders, row by row. For size 64 and
        // block 8 there are 7 inner borders in 64 rows, so 448 are expected; blocks twice as wide
        // would pass the comparison with a nearer corner less often and miss borders here.
        int differentNeighbours = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                // Rounds down to the block's first pixel: with 8 pixel blocks, x = 13 is compared
                // with x = 8.
                const Rgba corner = f.at(x - x % c.block, y - y % c.block);
                expectColor(f.at(x, y), corner, "block at " + std::to_string(x) + "," + std::to_string(y), 1);
                if (x % c.block == 0 && x > 0 && f.at(x, y) != f.at(x - 1, y)) ++differentNeighbours;
                // Ends the whole test at the first bad pixel; a wrong block size would otherwise
                // print thousands of failures.
                if (HasFailure()) return;
            }
        // Blocks differ from their neighbours: the cells really are block wide, not wider.
        EXPECT_EQ(differentNeighbours, (c.size / c.block - 1) * c.size) << "size " << c.size;
    }
}

TEST(EffectRender, BlursSpreadAnEdgeByTheirReachAndStayInsideTheShownPart) {
    // The texture is drawn one to one, so the reach of a blur can be counted in screen columns: 1,
    // 2 or 3 on either side of the black and white edge, and none at factor 0.
    struct Case {
        const char* mode;
        float factor;
        int mixedColumns;  // on each side of the edge
    };
    const Case cases[] = {{"FastBlur", 1, 1}, {"MediumBlur", 1, 2}, {"DetailBlur", 1, 3}, {"DetailBlur", 0, 0}};
    RenderScene r;
    std::string children;
    for (int i = 0; i < 4; ++i)
        children +=
            (i ? "," : "") + box("B" + std::to_string(i), 100, 100 + i * 120, 100, 100,
                                 std::string(R"({"type": "RawImage"}, {"type": "UIEffect", "blurMode": ")") +
                                     cases[i].mode + R"(", "blurFactor": )" + std::to_string(cases[i].factor) + "}");
    // The left half of the texture alone, drawn over 100 pixels: nothing of the black half shows.
    children +=
        "," + box("Half", 300, 100, 100, 100,
                  R"({"type": "RawImage", "uvRect": [0, 0, 0.5, 1]}, {"type": "UIEffect", "blurMode": "DetailBlur"})");
    r.load(canvasWith("[" + children + "]"));
    auto halves = picture(100, 100, [](int x, int) { return x < 50 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
    for (int i = 0; i < 4; ++i) r.get<eng::RawImage>("Canvas/B" + std::to_string(i)).texture = halves;
    // Twice as wide as the box, with the uvRect showing columns 0 to 99. Black starts at column
    // 100, right beside the shown part, so a blur sampling past the uvRect would darken the last
    // columns.
    auto wide = picture(200, 100, [](int x, int) { return x < 100 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
    r.get<eng::RawImage>("Canvas/Half").texture = wide;
    const Frame f = r.frame();
    for (int i = 0; i < 4; ++i) {
        const int y = 150 + i * 120;
        int mixedLeft = 0, mixedRight = 0;
        for (int x = 0; x < 100; ++x) {
            // The pictures are grey, so the red channel stands for all three colours.
            const int v = f.at(100 + x, y)[0];
            // The conditional picks which counter to increment. Pure white and pure black columns
            // count on neither side; with FastBlur the mixed ones are 49 on the left and 50 on the
            // right.
            if (v > 0 && v < 255) (x < 50 ? mixedLeft : mixedRight)++;
        }
        EXPECT_EQ(mixedLeft, cases[i].mixedColumns) << cases[i].mode << " factor " << cases[i].factor;
        EXPECT_EQ(mixedRight, cases[i].mixedColumns) << cases[i].mode << " factor " << cases[i].factor;
        // Exact, because the outer columns lie far beyond the blur's reach of the middle edge: a
        // difference here would mean that something from outside the texture was mixed in.
        expectColor(f.at(100, y), {255, 255, 255, 255}, "left edge of the texture", 0);
        expectColor(f.at(199, y), {0, 0, 0, 255}, "right edge of the texture", 0);
        // Mixed columns fall off away from the edge.
        if (cases[i].mixedColumns > 1) {
            // Column 149 is the last one on the white side and 150 the first on the black side,
            // since the box starts at 100.
            EXPECT_GT(f.at(149, y)[0], f.at(150, y)[0]);
            EXPECT_GT(f.at(148, y)[0], f.at(149, y)[0]);
        }
    }
    for (int x = 300; x < 400; ++x) ASSERT_EQ(f.at(x, 150)[0], 255) << "bled in at " << x;
}

// Columns of the burn image that are burnt off (black background), glowing (the edge colour)
// and shown (the tint), counted along one row.
struct BurnCounts {
    // The zero defaults let the counters start without an initialiser, while the struct stays an
    // aggregate, so the case tables can still write {45, 10, 45}.
    int burnt = 0, edge = 0, shown = 0;
};
// A pixel that matches none of the three colours is left uncounted, so the sum falls short of w.
// Callers compare the sum with the full width or area to catch such in-between colours.
BurnCounts burnRow(const Frame& f, int x0, int y, int w) {
    BurnCounts b;
    for (int x = x0; x < x0 + w; ++x) {
        const Rgba c = f.at(x, y);
        if (c == Rgba{0, 0, 0, 255})
            ++b.burnt;
        else if (std::abs(c[0] - 255) <= 1 && std::abs(c[1] - 128) <= 1 && c[2] == 0)
            ++b.edge;
        else if (c[0] == 0 && c[1] == 0 && c[2] == 255)
            ++b.shown;
    }
    return b;
}

// The glowing band is centred on the cut-off: at 0.5 with width 0.1 it covers mask values 0.45 to
// 0.55, hence 45 burnt, 10 glowing and 45 shown columns. Width 0.3 covers 0.35 to 0.65. At
// cut-offs 0 and 1 there is no band, so the picture is whole or gone.
TEST(EffectRender, BurnDiscardsBelowTheCutOffWithAGlowingEdge) {
    struct Case {
        float cutoff;
        const char* extra;  // further material floats
        BurnCounts expected;
    };
    // A mask rising from 0 to 1 across 100 columns; the edge band is 0.1 wide by default.
    const Case cases[] = {
        {0, "", {0, 0, 100}},     {0.5f, "", {45, 10, 45}},
        {1, "", {100, 0, 0}},     {0.5f, R"(, "_EdgeWidth": 0.3)", {35, 30, 35}},
        {0.5f, "", {45, 10, 45}},  // drawn after the wider edge: takes the default width again
    };
    RenderScene r;
    std::string children;
    const int n = static_cast<int>(std::size(cases));
    for (int i = 0; i < n; ++i)
        children +=
            (i ? "," : "") + box("Burn" + std::to_string(i), 100, 100 + i * 60, 100, 50,
                                 R"({"type": "RawImage", "material": {"shader": "UI/Burn", "floats": {"_Cutoff": )" +
                                     std::to_string(cases[i].cutoff) + R"(, "_UseMask": 1)" + cases[i].extra +
                                     R"(}, "colors": {"_Tint": [0, 0, 1, 1], "_Boarder": [1, 0.5, 0, 1]}}})");
    r.load(canvasWith("[" + children + "]"));
    auto white = picture(100, 50, [](int, int) { return Rgba{255, 255, 255, 255}; });
    auto mask = picture(100, 50, [](int x, int) {
        const int v = (x * 255 + 127) / 99;
        return Rgba{v, v, v, 255};
    });
    for (int i = 0; i < n; ++i) {
        auto& raw = r.get<eng::RawImage>("Canvas/Burn" + std::to_string(i));
        raw.texture = white;
        // The scene text gives the material its floats and colours; the mask is a texture and is
        // attached here, one object shared by all the cases. It has to be in place before the
        // frame is drawn.
        raw.material->setTexture("_MaskTex", mask);
    }
    const Frame f = r.frame();
    for (int i = 0; i < n; ++i) {
        const BurnCounts b = burnRow(f, 100, 125 + i * 60, 100);
        // A count may be one column off where a mask value falls close to a limit, but the sum
        // below has to be exact, so a column of any other colour still fails.
        EXPECT_NEAR(b.burnt, cases[i].expected.burnt, 1) << "case " << i;
        EXPECT_NEAR(b.edge, cases[i].expected.edge, 1) << "case " << i;
        EXPECT_NEAR(b.shown, cases[i].expected.shown, 1) << "case " << i;
        EXPECT_EQ(b.burnt + b.edge + b.shown, 100) << "case " << i;
    }
}

// Sets neither _UseMask nor a mask texture, so the shader's own pattern decides what burns. The
// pattern is not spelled out here, so the middle cut-off is held to lower bounds, while both ends
// are exact: 200 * 200 = 40000 pixels.
TEST(EffectRender, BurnWithItsOwnNoiseGoesFromWholeToGone) {
    RenderScene r;
    std::string children;
    const float cutoffs[] = {0, 0.5f, 1};
    for (int i = 0; i < 3; ++i)
        children +=
            (i ? "," : "") + box("Burn" + std::to_string(i), 10 + i * 230, 100, 200, 200,
                                 R"({"type": "RawImage", "material": {"shader": "UI/Burn", "floats": {"_Cutoff": )" +
                                     std::to_string(cutoffs[i]) +
                                     R"(}, "colors": {"_Tint": [0, 0, 1, 1], "_Boarder": [1, 0.5, 0, 1]}}})");
    r.load(canvasWith("[" + children + "]"));
    auto white = picture(200, 200, [](int, int) { return Rgba{255, 255, 255, 255}; });
    for (int i = 0; i < 3; ++i) r.get<eng::RawImage>("Canvas/Burn" + std::to_string(i)).texture = white;
    const Frame f = r.frame();
    BurnCounts totals[3];
    for (int i = 0; i < 3; ++i)
        for (int y = 100; y < 300; ++y) {
            const BurnCounts b = burnRow(f, 10 + i * 230, y, 200);
            totals[i].burnt += b.burnt;
            totals[i].edge += b.edge;
            totals[i].shown += b.shown;
        }
    EXPECT_EQ(totals[0].shown, 40000);  // cut-off 0: all of it, no edge
    EXPECT_EQ(totals[2].burnt, 40000);  // cut-off 1: nothing left
    EXPECT_GT(totals[1].burnt, 8000);   // half way: patches burnt, patches glowing, patches left
    EXPECT_GT(totals[1].shown, 8000);
    EXPECT_GT(totals[1].edge, 400);
    // Even with an irregular pattern, burnt, glowing and shown have to account for the whole area,
    // so no pixel may be a blend of them.
    EXPECT_EQ(totals[1].burnt + totals[1].edge + totals[1].shown, 40000);
}

// First and last column with ink (a bright pixel) in a box, or -1, -1.
std::pair<int, int> inkColumns(const Frame& f, int x0, int y0, int w, int h) {
    // Columns are scanned from left to right: first is set once and last is overwritten by later
    // columns with ink. One bright pixel settles a column, hence the break; values up to 60 count
    // as background, which ignores faint glyph edges.
    int first = -1, last = -1;
    for (int x = x0; x < x0 + w; ++x)
        for (int y = y0; y < y0 + h; ++y)
            if (f.at(x, y)[0] > 60) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(EffectRender, LettersComeInOneAfterAnotherAndRestartAndStop) {
    // The ways of coming in, one label each, all started together.
    const char* looks[] = {R"("fade": true)", R"("fade": false, "fromScale": 0)",
                           R"("fade": false, "fromOffset": [0, -200])"};
    // Has to match the text written in the label below, because the reference widths are measured
    // from prefixes of this word.
    const std::string word = "ABCDEFGH";
    auto label = [](const std::string& name, int y, const std::string& more) {
        return box(name, 100, y, 600, 60,
                   R"({"type": "Text", "text": "ABCDEFGH", "fontSize": 40, "alignment": "MiddleLeft"})" + more);
    };
    // Rows at 700, 500 and 300, under the reference at 900. The sliding look has the lowest row,
    // so letters displaced by 200 downwards lie near 100, outside the rows being measured.
    auto rowOf = [](int i) { return 700 - i * 200; };
    std::string children = label("Reference", 900, "");
    for (int i = 0; i < 3; ++i)
        children += "," + label("Letters" + std::to_string(i), rowOf(i),
                                std::string(R"(, {"type": "LetterAnimation", "delayPerLetter": 0.1, )") +
                                    R"("letterDuration": 0.05, "playOnEnable": false, )" + looks[i] + "}");
    RenderScene r;
    r.load(canvasWith("[" + children + "]"));
    // Where the first k letters end, from the same text cut after k letters.
    auto& reference = r.get<eng::Text>("Canvas/Reference");
    // Indexed by letter count, hence one entry more than there are letters; entry 0 is never
    // filled or compared.
    std::vector<std::pair<int, int>> upTo(word.size() + 1);
    Frame f;
    // These eight frames also pass for the animated labels. With playOnEnable false they stay
    // unstarted, and the last frame, left in f, serves for the check before the restart.
    for (std::size_t k = 1; k <= word.size(); ++k) {
        reference.text = word.substr(0, k);
        f = r.frame();
        upTo[k] = inkColumns(f, 100, 900, 600, 60);
    }
    auto name = [](int i) { return "Canvas/Letters" + std::to_string(i); };
    // Every label shows its first k letters.
    auto expectLetters = [&](std::size_t k, const std::string& when) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inkColumns(f, 100, rowOf(i), 600, 60), upTo[k]) << looks[i] << ", " << when;
    };
    expectLetters(8, "not started: drawn as usual");

    auto forEach = [&](auto&& act) {
        for (int i = 0; i < 3; ++i) act(r.get<eng::LetterAnimation>(name(i)));
    };
    forEach([](eng::LetterAnimation& a) { a.restart(); });
    forEach([](eng::LetterAnimation& a) { EXPECT_TRUE(a.isPlaying()); });
    // Letter i starts at 0.1 i s and is in place 0.05 s later; frames are 1/30 s.
    int frame = 0;
    // Counts frames since the last restart, and n is a total rather than a step: runTo(8) after
    // runTo(5) draws three more.
    auto runTo = [&](int n) {
        for (; frame < n; ++frame) f = r.frame();
    };
    // The frames fall in the gaps between letters, so no letter is half way in. Frame 8 is 0.267
    // s: the third letter arrived at 0.25 s and the fourth starts at 0.3 s.
    for (auto [n, k] : {std::pair{5, 2}, std::pair{8, 3}, std::pair{14, 5}, std::pair{20, 7}}) {
        runTo(n);
        expectLetters(static_cast<std::size_t>(k), "at frame " + std::to_string(n));
    }
    runTo(23);  // 0.767 s: the last letter arrived at 0.75 s
    forEach([](eng::LetterAnimation& a) {
        EXPECT_TRUE(a.isFinished());
        EXPECT_FALSE(a.isPlaying());
    });
    expectLetters(8, "finished");
    // Once finished, the texts are left without per-letter looks and draw like ordinary ones.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.get<eng::Text>(name(i)).letterLooks.empty());

    // A restart hides them all again; stop holds them where they are.
    forEach([](eng::LetterAnimation& a) { a.restart(); });
    // The counter has to go back along with the animation; left at 23, the next runTo calls would
    // draw nothing.
    frame = 0;
    runTo(5);
    expectLetters(2, "after the restart");
    runTo(8);
    expectLetters(3, "after the restart");
    forEach([](eng::LetterAnimation& a) { a.stop(); });
    forEach([](eng::LetterAnimation& a) { EXPECT_FALSE(a.isPlaying()); });
    // Another 32 frames are over a second, longer than the 0.75 s the whole word needs, so an
    // animation that kept running would show all its letters.
    runTo(40);
    expectLetters(3, "held while stopped");
    forEach([](eng::LetterAnimation& a) { EXPECT_FALSE(a.isFinished()); });
    // The text changed under a held animation: the held time applies to the new letters.
    for (int i = 0; i < 3; ++i) r.get<eng::Text>(name(i)).text = "ABCDEFGHABCDEFGH";
    // The held time of 0.267 s still means three letters, however long the text. The new text
    // begins with the same letters, so the measured widths still apply.
    f = r.frame();
    expectLetters(3, "held, new text");
}

TEST(EffectRender, FadingLettersAreHalfWayThroughTheirFade) {
    RenderScene r;
    r.load(canvasWith("[" +
                      box("Letters", 100, 700, 600, 60,
                          R"({"type": "Text", "text": "IIII", "fontSize": 60, "alignment": "MiddleLeft"},
                                   {"type": "LetterAnimation", "delayPerLetter": 0.1, "letterDuration": 0.1})") +
                      "]"));
    auto& anim = r.get<eng::LetterAnimation>("Canvas/Letters");
    // Starts the clock at zero whatever the animation did on loading, so the seven frames below
    // measure from a known point.
    anim.restart();
    Frame f;
    for (int i = 0; i < 7; ++i) f = r.frame();  // 0.233 s: two letters in, the third a third of the way
    std::vector<int> brightest;                 // per run of ink columns: the brightest red
    // Splits the row into runs of inked columns, one per letter; the upright strokes of "IIII"
    // leave blank columns between them.
    bool inInk = false;
    for (int x = 100; x < 700; ++x) {
        int top = 0;
        for (int y = 700; y < 760; ++y) top = std::max(top, f.at(x, y)[0]);
        // Has to come before inInk is updated, because a run starts where the previous column was
        // blank and this one is not. The limit of 10 is low enough to catch the faint third
        // letter.
        if (top > 10 && !inInk) brightest.push_back(0);
        inInk = top > 10;
        if (inInk) brightest.back() = std::max(brightest.back(), top);
    }
    // Three runs mean the fourth letter, due at 0.3 s, is still invisible. The check ends the test
    // on failure because the lines below index three entries.
    ASSERT_EQ(brightest.size(), 3u);
    EXPECT_GE(brightest[0], 250);
    EXPECT_GE(brightest[1], 250);
    // The third letter fades in from 0.2 s to 0.3 s, so at 0.233 s it is a third of the way: white
    // at that alpha over black is about 85.
    EXPECT_NEAR(brightest[2], 255 / 3, 6);
}

}  // namespace
