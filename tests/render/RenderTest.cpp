// The renderer on small scenes, read back pixel by pixel: draw order, fill amount (linear and
// radial), masks, canvas group alpha, text placement, wrapping and best fit, material shaders,
// texture upload, re-upload, destruction and scaling to the GPU's limit; and that its ways of
// drawing less (batching out of order, skipping what a full-screen quad hides, copying a
// full-screen photo shown pixel for pixel, scissor masks) keep the picture.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "engine/render/PngFile.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "ui/UiTestSupport.h"

using namespace uitest;

namespace {

struct RenderScene : UiScene {
    explicit RenderScene(eng::RendererOptions options = {}) : UiScene(false) {
        ui.reset();
        eng::UiSystemOptions o;
        o.renderer = options;
        ui = std::make_unique<eng::UiSystem>(*engine, o);
    }
    eng::Renderer& renderer() { return *ui->renderer(); }
};

void expectColor(const Rgba& got, const Rgba& want, const char* where, int tolerance = 2) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], tolerance)
            << where << " channel " << c;
}

std::string box(const std::string& name, int x, int y, int w, int h, const std::string& graphic,
                const std::string& extra = "", const std::string& children = "[]") {
    return R"({"name": ")" + name +
           R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "anchoredPosition": [)" +
           std::to_string(x) + "," + std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + "," +
           std::to_string(h) + "]}, " + graphic + extra + R"(], "children": )" + children + "}";
}

TEST(Render, ImagesDrawInHierarchyOrderWithTheirColours) {
    RenderScene r;
    r.load(canvasWith("[" + box("Red", 0, 0, 720, 1280, R"({"type": "Image", "color": [1, 0, 0]})") + "," +
                      box("Blue", 100, 200, 300, 400, R"({"type": "Image", "color": [0, 0, 1]})") + "," +
                      box("Half", 500, 0, 220, 1280, R"({"type": "Image", "color": [1, 1, 1, 0.5]})") + "]"));
    Frame f = r.frame();
    expectColor(f.at(50, 50), {255, 0, 0, 255}, "background");
    expectColor(f.at(250, 400), {0, 0, 255, 255}, "blue on top");
    expectColor(f.at(399, 599), {0, 0, 255, 255}, "blue's last pixel");
    expectColor(f.at(400, 600), {255, 0, 0, 255}, "just outside blue");
    expectColor(f.at(600, 100), {255, 128, 128, 255}, "half-transparent white over red");
}

TEST(Render, FillAmountMasksAndCanvasGroupAlpha) {
    RenderScene r;
    const std::string filled =
        box("Bar", 100, 100, 400, 40,
            R"({"type": "Image", "color": [0, 1, 0], "imageType": "Filled", "fillAmount": 0.25})");
    const std::string masked =
        box("Clip", 100, 300, 200, 200,
            R"({"type": "Image", "color": [0, 0, 0, 1]}, {"type": "Mask", "showMaskGraphic": false})", "",
            "[" + box("Big", -100, -100, 600, 600, R"({"type": "Image", "color": [1, 1, 0]})") + "]");
    const std::string faded = box("Fade", 400, 800, 200, 200,
                                  R"({"type": "Image", "color": [1, 1, 1]}, {"type": "CanvasGroup", "alpha": 0.5})");
    r.load(canvasWith("[" + filled + "," + masked + "," + faded + "]"));
    Frame f = r.frame();
    expectColor(f.at(150, 120), {0, 255, 0, 255}, "inside the filled quarter");
    expectColor(f.at(210, 120), {0, 0, 0, 255}, "beyond the filled quarter");
    expectColor(f.at(150, 350), {255, 255, 0, 255}, "masked child inside the mask");
    expectColor(f.at(320, 350), {0, 0, 0, 255}, "masked child outside the mask");
    expectColor(f.at(50, 350), {0, 0, 0, 255}, "masked child left of the mask");
    expectColor(f.at(500, 900), {128, 128, 128, 255}, "group at half alpha");
}

// Columns of ink (any pixel brighter than the background) of a text in its box.
std::pair<int, int> inkColumns(const Frame& f, int x0, int y0, int w, int h) {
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

TEST(Render, TextIsPlacedByItsAlignmentAndWrapsAtTheBoxWidth) {
    RenderScene r;
    auto label = [](const std::string& name, int y, const char* align) {
        return box(name, 100, y, 500, 60,
                   std::string(R"({"type": "Text", "text": "Hello", "fontSize": 40, "alignment": ")") + align + "\"}");
    };
    r.load(canvasWith("[" + label("Left", 1000, "MiddleLeft") + "," + label("Center", 900, "MiddleCenter") + "," +
                      label("Right", 800, "MiddleRight") + "," +
                      box("Wrapped", 100, 100, 300, 400,
                          R"({"type": "Text", "text": "one two three four five six seven", "fontSize": 40})") +
                      "]"));
    Frame f = r.frame();
    auto [l0, l1] = inkColumns(f, 100, 1000, 500, 60);
    auto [c0, c1] = inkColumns(f, 100, 900, 500, 60);
    auto [r0, r1] = inkColumns(f, 100, 800, 500, 60);
    ASSERT_GE(l0, 0);
    EXPECT_LT(l0, 110);                    // starts at the left edge
    EXPECT_NEAR((c0 + c1) / 2.0, 350, 4);  // centred on the box
    EXPECT_GT(r1, 590);                    // ends at the right edge
    EXPECT_NEAR(l1 - l0, r1 - r0, 2);      // the same word, the same width
    auto& wrapped = r.get<eng::Text>("Canvas/Wrapped");
    ASSERT_TRUE(wrapped.mesh);
    EXPECT_GE(wrapped.mesh->lineCount, 3);
    EXPECT_LE(wrapped.mesh->preferredWidth, 300);
    auto [w0, w1] = inkColumns(f, 100, 100, 400, 400);
    EXPECT_LE(w1, 400);  // nothing drawn past the box's right edge
    (void)w0;
}

TEST(Render, MaterialPropertiesReachTheShaderAsUniforms) {
    RenderScene r;
    r.renderer().registerShader("Test/Tint", R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _Tint;
uniform float _Amount;
out vec4 fragColor;
void main() {
    fragColor = vec4(mix(texture(_MainTex, v_uv).rgb * v_color.rgb, _Tint.rgb, _Amount), 1.0);
}
)");
    r.load(canvasWith("[" + box("Tinted", 0, 0, 360, 1280, R"({"type": "Image", "color": [1, 1, 1],
        "material": {"shader": "Test/Tint", "colors": {"_Tint": [0, 0, 1, 1]}, "floats": {"_Amount": 0.5}}})") +
                      "]"));
    Frame f = r.frame();
    expectColor(f.at(100, 100), {128, 128, 255, 255}, "white mixed halfway to blue");
    r.get<eng::Image>("Canvas/Tinted").material->setFloat("_Amount", 1);
    f = r.frame();
    expectColor(f.at(100, 100), {0, 0, 255, 255}, "after the property changed");
    EXPECT_THROW(r.renderer().registerShader("Broken", "void main() { nonsense }"), eng::RenderError);
}

std::shared_ptr<eng::Texture2D> halves(int w, int h, Rgba left, Rgba right) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                px[static_cast<std::size_t>((y * w + x) * 4 + c)] =
                    static_cast<std::uint8_t>((x < w / 2 ? left : right)[static_cast<std::size_t>(c)]);
    return std::make_shared<eng::Texture2D>(w, h, std::move(px), "halves");
}

TEST(Render, TexturesUploadOnceReuploadOnChangeAndFreeAtOnce) {
    RenderScene r;
    r.load(canvasWith("[" + box("Photo", 0, 0, 720, 1280, R"({"type": "RawImage"})") + "]"));
    auto& raw = r.get<eng::RawImage>("Canvas/Photo");
    raw.texture = halves(64, 64, {255, 0, 0, 255}, {0, 255, 0, 255});
    Frame f = r.frame();
    expectColor(f.at(100, 640), {255, 0, 0, 255}, "left half");
    expectColor(f.at(620, 640), {0, 255, 0, 255}, "right half");
    const std::size_t uploaded = r.renderer().textureCount();

    auto& px = raw.texture->mutablePixels();
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = 0, px[i + 2] = 255;
    f = r.frame();
    expectColor(f.at(100, 640), {0, 0, 255, 255}, "after the pixels changed");
    EXPECT_EQ(r.renderer().textureCount(), uploaded);  // the same GPU texture, updated

    raw.texture->destroy();
    EXPECT_EQ(r.renderer().textureCount(), uploaded - 1);  // freed at once, not at the next frame
    f = r.frame();
    expectColor(f.at(100, 640), {0, 0, 0, 255}, "a destroyed texture draws nothing");
}

TEST(Render, PicturesLargerThanTheGpuLimitAreScaledToFit) {
    eng::RendererOptions o;
    o.maxTextureSize = 64;
    RenderScene r(o);
    r.load(canvasWith("[" + box("Photo", 0, 0, 720, 1280, R"({"type": "RawImage"})") + "]"));
    r.get<eng::RawImage>("Canvas/Photo").texture = halves(400, 100, {255, 0, 0, 255}, {0, 0, 255, 255});
    Frame f = r.frame();
    expectColor(f.at(100, 640), {255, 0, 0, 255}, "left half after scaling");
    expectColor(f.at(620, 640), {0, 0, 255, 255}, "right half after scaling");
}

// Writes a test's frame beside the other temporary files, to look at.
void keepFrame(const Frame& f, const std::string& name) {
    eng::PngFile::write(std::filesystem::temp_directory_path() / ("glimmora-render-" + name + ".png"), f.width,
                        f.height, f.px);
}

const Rgba Black{0, 0, 0, 255}, Green{0, 255, 0, 255}, Red{255, 0, 0, 255}, Blue{0, 0, 255, 255};

// A 200 × 200 radial fill at (100, 100) on black; its centre is at (200, 200).
struct RadialCase {
    const char* method;
    int origin;
    bool clockwise;
    float amount;
    std::vector<std::pair<int, int>> inside, outside;  // offsets from the centre
};

TEST(Render, RadialFillsDrawTheSectorFromTheirOriginInTheirDirection) {
    const std::vector<RadialCase> cases{
        // Radial360 from the bottom, clockwise: bottom-left quarter, left half, all but bottom-right.
        {"Radial360", 0, true, 0.25f, {{-50, -50}, {-10, -80}, {-80, -10}}, {{50, -50}, {-50, 50}, {10, -80}}},
        {"Radial360", 0, true, 0.5f, {{-50, -50}, {-50, 50}}, {{50, 50}, {50, -50}}},
        {"Radial360", 0, true, 0.75f, {{-50, -50}, {-50, 50}, {50, 50}}, {{50, -50}, {10, -80}}},
        // 37.5 %: up to the top-left corner's diagonal.
        {"Radial360", 0, true, 0.375f, {{-80, 20}, {-60, 40}}, {{-20, 80}, {-40, 60}}},
        // From the right, clockwise: bottom-right first; from the top, counter-clockwise: top-left.
        {"Radial360", 1, true, 0.25f, {{50, -50}}, {{-50, -50}, {50, 50}}},
        {"Radial360", 2, false, 0.25f, {{-50, 50}}, {{50, 50}, {-50, -50}}},
        // Radial90 around the lower-left corner from its upright side: half is the upper triangle.
        {"Radial90", 0, true, 0.5f, {{-90, 50}, {-50, 90}}, {{50, -90}, {90, -50}}},
        {"Radial90", 0, false, 0.5f, {{50, -90}}, {{-90, 50}}},
        // Radial180 around the bottom edge's middle, from its left: half is the left half.
        {"Radial180", 0, true, 0.5f, {{-50, 0}, {-50, 80}}, {{50, 0}, {50, 80}}},
    };
    RenderScene r;
    r.load(canvasWith(
        "[" + box("Dial", 100, 100, 200, 200, R"({"type": "Image", "color": [0, 1, 0], "imageType": "Filled"})") +
        "]"));
    auto& dial = r.get<eng::Image>("Canvas/Dial");
    for (const RadialCase& c : cases) {
        dial.fillMethod = c.method == std::string("Radial90")    ? eng::FillMethod::Radial90
                          : c.method == std::string("Radial180") ? eng::FillMethod::Radial180
                                                                 : eng::FillMethod::Radial360;
        dial.fillOrigin = c.origin;
        dial.fillClockwise = c.clockwise;
        dial.fillAmount = c.amount;
        const Frame f = r.frame();
        const std::string where = std::string(c.method) + " origin " + std::to_string(c.origin) +
                                  (c.clockwise ? " clockwise " : " counter-clockwise ") + std::to_string(c.amount);
        if (c.origin == 0 && c.clockwise && c.amount == 0.75f) keepFrame(f, "radial");
        for (auto [dx, dy] : c.inside) expectColor(f.at(200 + dx, 200 + dy), Green, (where + " inside").c_str());
        for (auto [dx, dy] : c.outside) expectColor(f.at(200 + dx, 200 + dy), Black, (where + " outside").c_str());
    }
}

TEST(Render, RadialFillsMapTheSpriteAndBatchWithOtherImages) {
    RenderScene r;
    std::string dials;
    for (int i = 0; i < 3; ++i)
        dials += (i ? "," : "") +
                 box("Dial" + std::to_string(i), 50 + i * 220, 400, 200, 200,
                     R"({"type": "Image", "imageType": "Filled", "fillMethod": "Radial360", "fillAmount": 0.75,
                                          "fillClockwise": true, "fillOrigin": 0})");
    r.load(canvasWith("[" + dials + "]"));
    const Frame f = r.frame();
    EXPECT_EQ(r.renderer().stats().drawCalls, 1);  // three radial fills, one texture: one draw

    // The sprite is stretched over the whole rectangle whatever part is filled: its left half
    // red and right half green show where they would unfilled.
    auto sprite = std::make_shared<eng::Sprite>();
    sprite->texture = halves(64, 64, Red, Green);
    auto& dial = r.get<eng::Image>("Canvas/Dial0");
    dial.sprite = sprite;
    const Frame g = r.frame();
    expectColor(g.at(100, 450), Red, "sprite's left half in the lower-left quarter");
    expectColor(g.at(100, 550), Red, "sprite's left half in the upper-left quarter");
    expectColor(g.at(200, 550), Green, "sprite's right half in the upper-right quarter");
    expectColor(g.at(200, 450), Black, "lower-right quarter unfilled");
    (void)f;
}

// Rows of ink (any pixel brighter than the background) of a text in its box.
std::pair<int, int> inkRows(const Frame& f, int x0, int y0, int w, int h) {
    int low = -1, high = -1;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (f.at(x, y)[0] > 60) {
                if (low < 0) low = y;
                high = y;
                break;
            }
    return {low, high};
}

TEST(Render, BestFitShrinksTextUntilItFitsAndKeepsTheSizeWhileNothingChanges) {
    RenderScene r;
    const std::string fit = R"(, "resizeTextForBestFit": true, "resizeTextMinSize": 10, "resizeTextMaxSize": 60})";
    r.load(canvasWith(
        "[" +
        box("Long", 100, 600, 300, 100,
            R"({"type": "Text", "text": "the quick brown fox jumps over the lazy dog again and again")" + fit) +
        "," + box("Short", 100, 900, 300, 100, R"({"type": "Text", "text": "Hi")" + fit) + "]"));
    const Frame f = r.frame();
    keepFrame(f, "bestfit");
    auto& longText = r.get<eng::Text>("Canvas/Long");
    auto& shortText = r.get<eng::Text>("Canvas/Short");
    ASSERT_TRUE(longText.mesh && shortText.mesh);
    EXPECT_EQ(shortText.mesh->sizeUsed, 60);  // fits at the largest size
    const int used = static_cast<int>(longText.mesh->sizeUsed);
    EXPECT_GT(used, 10);
    EXPECT_LT(used, 60);
    EXPECT_GE(longText.mesh->lineCount, 2);
    // The largest that fits: one size more does not.
    eng::Font& font = *longText.mesh->font;
    const eng::Rect rect{100, 600, 300, 100};
    EXPECT_TRUE(eng::TextLayout::fits(font, longText, rect, used, 1));
    EXPECT_FALSE(eng::TextLayout::fits(font, longText, rect, used + 1, 1));
    auto [low, high] = inkRows(f, 100, 560, 300, 180);
    EXPECT_GE(low, 600);  // no ink below or above the box
    EXPECT_LT(high, 700);

    // A still frame keeps the layout (and so the size chosen): nothing is laid out again.
    longText.mesh->lineCount = -1;
    r.frame();
    EXPECT_EQ(longText.mesh->lineCount, -1);
    // A wider box takes a larger size; a shorter text too.
    r.get<eng::RectTransform>("Canvas/Long").sizeDelta = {600, 100};
    r.frame();
    EXPECT_GT(longText.mesh->sizeUsed, used);
    const float wide = longText.mesh->sizeUsed;
    longText.text = "the quick brown fox";
    r.frame();
    EXPECT_GT(longText.mesh->sizeUsed, wide);
}

TEST(Render, BatchingAcrossTheHierarchyKeepsWhatOverlapsInOrder) {
    // Rows of a plain box under a photo, and a plain marker on the photo: the plain parts share
    // a texture but each marker must stay above its photo.
    RenderScene r;
    std::string rows;
    for (int i = 0; i < 4; ++i) {
        const int y = 100 + i * 250;
        rows += (i ? "," : "") +
                box("Card" + std::to_string(i), 100, y, 400, 200, R"({"type": "Image", "color": [1, 0, 0]})") + "," +
                box("Photo" + std::to_string(i), 150, y + 50, 200, 100, R"({"type": "RawImage"})") + "," +
                box("Mark" + std::to_string(i), 200, y + 75, 50, 50, R"({"type": "Image", "color": [0, 0, 1]})");
    }
    r.load(canvasWith("[" + rows + "]"));
    const auto photo = halves(8, 8, Green, Green);
    for (int i = 0; i < 4; ++i) r.get<eng::RawImage>("Canvas/Photo" + std::to_string(i)).texture = photo;
    const Frame f = r.frame();
    for (int i = 0; i < 4; ++i) {
        const int y = 100 + i * 250;
        const std::string row = "row " + std::to_string(i);
        expectColor(f.at(120, y + 20), Red, (row + " card").c_str());
        expectColor(f.at(320, y + 100), Green, (row + " photo over its card").c_str());
        expectColor(f.at(225, y + 100), Blue, (row + " marker over its photo").c_str());
    }
    // Cards together, photos together, markers together.
    EXPECT_EQ(r.renderer().stats().drawCalls, 3);
}

TEST(Render, WhatAFullScreenOpaqueQuadHidesIsNotDrawn) {
    RenderScene r;
    r.load(canvasWith("[" + box("Under", 100, 100, 300, 300, R"({"type": "Image", "color": [1, 0, 0]})") + "," +
                      box("Screen", 0, 0, 720, 1280, R"({"type": "Image", "color": [0, 0, 1]})") + "," +
                      box("Over", 200, 200, 100, 100, R"({"type": "Image", "color": [0, 1, 0]})") + "]"));
    Frame f = r.frame();
    expectColor(f.at(150, 150), Blue, "the screen over the box under it");
    expectColor(f.at(250, 250), Green, "the box over the screen");
    EXPECT_EQ(r.renderer().stats().drawCalls, 1);  // the plain screen is the clear colour
    // Not opaque any more: what is under it shows through and is drawn.
    r.get<eng::Image>("Canvas/Screen").color.a = 0.5f;
    f = r.frame();
    expectColor(f.at(150, 150), {128, 0, 128, 255}, "the box through the half-transparent screen");
    expectColor(f.at(600, 1000), {0, 0, 128, 255}, "the half-transparent screen over black");
}

// A full-screen photo shown pixel for pixel is copied into the target rather than drawn: the
// picture is the photo's own pixels, either way up, and what lies over it is still drawn.
TEST(Render, AFullScreenPhotoShownPixelForPixelIsCopiedExactly) {
    const auto noise = [](int w, int h) {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < px.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            px[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
        }
        return std::make_shared<eng::Texture2D>(w, h, std::move(px), "noise");
    };
    struct Case {
        const char* what;
        int textureWidth, textureHeight;
        const char* extra;  // the photo's colour or uvRect
        int drawCalls;      // the photo is a copy: only the box over it is drawn
        bool exact, upsideDown;
    };
    const Case cases[] = {
        {"upright", 720, 1280, "", 1, true, false},
        {"upside down (uvRect)", 720, 1280, R"(, "uvRect": [0, 1, 1, -1])", 1, true, true},
        {"tinted: drawn", 720, 1280, R"(, "color": [0.5, 1, 1, 1])", 2, false, false},
        {"another size: drawn", 360, 640, "", 2, false, false},
    };
    for (const Case& c : cases) {
        RenderScene r;
        r.load(canvasWith("[" + box("Under", 100, 100, 300, 300, R"({"type": "Image", "color": [1, 0, 0]})") + "," +
                          box("Photo", 0, 0, 720, 1280, std::string(R"({"type": "RawImage")") + c.extra + "}") + "," +
                          box("Over", 200, 200, 100, 100, R"({"type": "Image", "color": [0, 1, 0]})") + "]"));
        const auto photo = noise(c.textureWidth, c.textureHeight);
        r.get<eng::RawImage>("Canvas/Photo").texture = photo;
        const Frame f = r.frame();
        EXPECT_EQ(r.renderer().stats().drawCalls, c.drawCalls) << c.what;
        expectColor(f.at(250, 250), Green, c.what);
        if (!c.exact) continue;
        // Every pixel outside the box over it is the photo's, row for row.
        const std::size_t row = 720 * 4;
        int wrong = 0;
        for (int y = 0; y < 1280; ++y) {
            const int from = c.upsideDown ? 1279 - y : y;
            for (std::size_t i = 0; i < row; ++i) {
                const int x = static_cast<int>(i / 4), screenY = 1279 - y;
                if (x >= 200 && x < 300 && screenY >= 200 && screenY < 300) continue;
                wrong += f.px[static_cast<std::size_t>(y) * row + i] !=
                         photo->pixels()[static_cast<std::size_t>(from) * row + i];
            }
        }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(Render, AFullScreenQuadInAMaskHidesOnlyWhatIsInsideTheMask) {
    // A rectangle mask (scissor) and a disc mask (stencil).
    for (const char* sprite : {"", R"(, "sprite": "circle:100")"}) {
        RenderScene m;
        m.load(canvasWith(
            "[" + box("Under", 0, 0, 720, 600, R"({"type": "Image", "color": [1, 0, 0]})") + "," +
            box("Clip", 100, 100, 100, 100,
                std::string(R"({"type": "Image")") + sprite + R"(}, {"type": "Mask", "showMaskGraphic": false})", "",
                "[" + box("Screen", -100, -100, 720, 1280, R"({"type": "Image", "color": [0, 0, 1]})") + "]") +
            "]"));
        const Frame g = m.frame();
        expectColor(g.at(150, 150), Blue, "the full-screen quad inside its mask");
        expectColor(g.at(400, 300), Red, "what is under it outside the mask");
    }
}

TEST(Render, StencilAndRectangleMasksClipInsideEachOther) {
    // A disc mask (stencil: its sprite's transparent corners cut) inside a rectangle mask
    // (scissor), and a rectangle mask inside a disc mask.
    RenderScene r;
    const std::string big = box("Big", -200, -200, 800, 800, R"({"type": "Image", "color": [1, 1, 0]})");
    const std::string disc = R"({"type": "Image", "sprite": "circle:200"}, {"type": "Mask", "showMaskGraphic": false})";
    const std::string rect = R"({"type": "Image", "color": [0, 0, 0, 0]}, {"type": "Mask", "showMaskGraphic": false})";
    r.load(canvasWith(
        "[" +
        box("Rect", 100, 100, 150, 300, rect, "", "[" + box("Disc", 0, 0, 200, 200, disc, "", "[" + big + "]") + "]") +
        "," +
        box("Disc2", 400, 600, 200, 200, disc, "",
            "[" + box("Rect2", 100, 0, 200, 200, rect, "", "[" + big + "]") + "]") +
        "]"));
    const Frame f = r.frame();
    keepFrame(f, "masks");
    const Rgba Yellow{255, 255, 0, 255};
    expectColor(f.at(200, 200), Yellow, "inside disc and rectangle");
    expectColor(f.at(270, 200), Black, "inside the disc, right of the rectangle");
    expectColor(f.at(105, 105), Black, "inside the rectangle, outside the disc's corner");
    expectColor(f.at(200, 350), Black, "inside the rectangle, above the disc");
    expectColor(f.at(550, 700), Yellow, "inside the second disc and its rectangle");
    expectColor(f.at(450, 700), Black, "inside the second disc, left of its rectangle");
    expectColor(f.at(595, 605), Black, "inside the second rectangle, outside the disc's corner");
}

// A stage drawn scaled up to the frame (its edges a rounding error inside the target) with a
// shown opaque mask graphic hides everything under it, which is then neither drawn nor cleared
// twice; a raw image without a picture masks by its rectangle, with the scissor box.
TEST(Render, AStageScaledToTheFrameHidesWhatIsUnderItAndClipsByItsRectangles) {
    RenderScene r;
    const std::string window =
        box("Window", 50, 50, 200, 300, R"({"type": "RawImage"}, {"type": "Mask", "showMaskGraphic": false})", "",
            "[" + box("Photo", -100, -100, 800, 800, R"({"type": "Image", "color": [0, 1, 0]})") + "]");
    const std::string stage = box("Stage", 0, 0, 405, 720, R"({"type": "Image", "color": [0, 0, 1]}, {"type": "Mask"})",
                                  "", "[" + window + "]");
    r.load(canvasWith("[" + box("Under", 0, 0, 720, 1280, R"({"type": "Image", "color": [1, 0, 0]})") +
                      R"(, {"transform": {"scale": [1.7777, 1.7777, 1]},)" + stage.substr(1) + "]"));
    const Frame f = r.frame();
    expectColor(f.at(0, 0), Blue, "the stage's first pixel");
    expectColor(f.at(719, 1279), Blue, "the stage's last pixel, 0.03 short of the target's edge");
    expectColor(f.at(200, 300), Green, "the photo in its window");
    expectColor(f.at(40, 300), Blue, "left of the window");
    expectColor(f.at(200, 660), Blue, "above the window");
    EXPECT_EQ(r.renderer().stats().stencilMasks, 0);
    EXPECT_EQ(r.renderer().stats().drawCalls, 1);  // the photo: the stage is the clear colour
}

// The largest difference of one channel between two frames of the same size.
int largestDifference(const Frame& a, const Frame& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) worst = std::max(worst, std::abs(a.px[i] - b.px[i]));
    return worst;
}

// A picture frame: an opaque border around a transparent window, with a soft edge between them
// and colours that change across the picture (so that a misplaced texel would show).
std::shared_ptr<eng::Texture2D> windowFrame(int w, int h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int outside = std::max({w / 4 - x, x - 3 * w / 4, h / 4 - y, y - 3 * h / 4});
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>(128 + (x ^ y) % 64);
            p[3] = static_cast<std::uint8_t>(std::clamp(outside * 255 / 6, 0, 255));
        }
    return std::make_shared<eng::Texture2D>(w, h, std::move(px), "window frame");
}

// A picture with transparent parts, drawn large, goes out as its opaque parts without blending
// and its soft edges blended, its window left out: the same picture as drawn whole, for a part
// of the blending.
TEST(Render, APictureWithTransparentPartsIsDrawnAsItsOpaqueAndBlendedPartsAlone) {
    struct Case {
        const char* what;
        std::string object;  // the frame, named "Frame"
        bool mipmaps;
        double mostBlended;  // blended pixels split, as a share of those drawn whole
    };
    const auto frameBox = [](const std::string& transform, int x, int y, int w, int h, const std::string& extra) {
        std::string o = box("Frame", x, y, w, h, R"({"type": "RawImage")" + extra + "}");
        return transform.empty() ? o : "{" + transform + "," + o.substr(1);
    };
    const Case cases[] = {
        {"magnified twice", frameBox("", 0, 0, 720, 1280, ""), true, 0.25},
        {"upside down by its uvRect", frameBox("", 0, 0, 720, 1280, R"(, "uvRect": [0, 1, 1, -1])"), true, 0.25},
        {"half transparent: the border blends too", frameBox("", 0, 0, 720, 1280, R"(, "color": [1, 1, 1, 0.5])"), true,
         0.9},
        {"turned: whole", frameBox(R"("transform": {"rotation": 20})", 100, 300, 480, 640, ""), false, 1.0},
        {"pixel for pixel", frameBox("", 100, 200, 360, 640, ""), true, 0.3},
        {"mipmapped and drawn smaller: whole", frameBox("", 100, 200, 180, 320, ""), true, 1.0},
    };
    for (const Case& c : cases) {
        Frame drawn[2];
        double blended[2] = {};
        for (int split = 0; split < 2; ++split) {
            eng::RendererOptions options;
            options.splitByAlpha = split == 1;
            RenderScene r(options);
            r.load(canvasWith("[" + box("Sky", 0, 0, 720, 1280, R"({"type": "Image", "color": [0.2, 0.4, 0.9]})") +
                              "," + box("Sun", 200, 400, 300, 500, R"({"type": "Image", "color": [1, 0.3, 0]})") + "," +
                              c.object + "]"));
            auto picture = windowFrame(360, 640);
            picture->generateMipmaps = c.mipmaps;
            r.get<eng::RawImage>("Canvas/Frame").texture = picture;
            drawn[split] = r.frame();
            blended[split] = r.renderer().stats().blendedPixels;
        }
        const int worst = largestDifference(drawn[0], drawn[1]);
        EXPECT_LE(worst, 1) << c.what;
        EXPECT_LE(blended[1], c.mostBlended * blended[0] + 1) << c.what;
        EXPECT_GT(blended[1], 0) << c.what;  // the soft edges still blend
    }
}

// White quads of the default shader skip the vertex colour, and those that show their texels on
// the pixels' centres sample the nearest texel: the pixels stay those of bilinear filtering
// with the colour, exactly.
TEST(Render, CheaperSamplingKeepsEveryPixel) {
    struct Case {
        const char* what;
        std::string position, size, extra;
        bool nearest;
    };
    const Case cases[] = {
        {"pixel for pixel", "[100, 200]", "[360, 640]", "", true},
        {"pixel for pixel, upside down by its uvRect", "[100, 200]", "[360, 640]", R"(, "uvRect": [0, 1, 1, -1])",
         true},
        {"pixel for pixel, mirrored by its uvRect", "[101, 199]", "[360, 640]", R"(, "uvRect": [1, 0, -1, 1])", true},
        {"half a pixel off", "[100.5, 200]", "[360, 640]", "", false},
        {"magnified", "[0, 0]", "[720, 1280]", "", false},
        {"a texel over a pixel wider", "[100, 200]", "[361, 640]", "", false},
        {"tinted", "[100, 200]", "[360, 640]", R"(, "color": [1, 0.8, 0.6])", false},
        {"half transparent", "[100, 200]", "[360, 640]", R"(, "color": [1, 1, 1, 0.5])", false},
    };
    // Noise: a texel taken for its neighbour shows.
    std::vector<std::uint8_t> noise(360u * 640u * 4u);
    std::uint32_t seed = 12345;
    for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    for (std::size_t i = 3; i < noise.size(); i += 4) noise[i] = 255;
    for (const Case& c : cases) {
        Frame drawn[2];
        int nearest[2] = {};
        for (int cheap = 0; cheap < 2; ++cheap) {
            eng::RendererOptions options;
            options.cheapSampling = cheap == 1;
            RenderScene r(options);
            r.load(canvasWith("[" + box("Sky", 0, 0, 720, 1280, R"({"type": "Image", "color": [0.2, 0.4, 0.9]})") +
                              R"(, {"name": "Photo", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
                "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": )" +
                              c.position + R"(, "sizeDelta": )" + c.size + R"(}, {"type": "RawImage")" + c.extra +
                              "}]}]"));
            r.get<eng::RawImage>("Canvas/Photo").texture = std::make_shared<eng::Texture2D>(360, 640, noise, "noise");
            drawn[cheap] = r.frame();
            nearest[cheap] = r.renderer().stats().nearestDraws;
        }
        const int worst = largestDifference(drawn[0], drawn[1]);
        EXPECT_EQ(worst, 0) << c.what;
        EXPECT_EQ(nearest[0], 0) << c.what;
        EXPECT_EQ(nearest[1], c.nearest ? 1 : 0) << c.what;
    }
}

TEST(Render, FramesOfMoreQuadsThanOneDrawTakesAreDrawnWhole) {
    // 3,000 sliced images (9 quads each) are more quads than 16-bit indices reach in one draw.
    RenderScene r;
    std::string tiles;
    for (int i = 0; i < 3000; ++i)
        tiles += (i ? "," : "") +
                 box("T" + std::to_string(i), (i % 60) * 12, (i / 60) * 12, 10, 10,
                     std::string(R"({"type": "Image", "sprite": "round:2", "imageType": "Sliced", "color": )") +
                         (i == 2999 ? "[0, 0, 1]" : "[1, 0, 0]") + "}");
    r.load(canvasWith("[" + tiles + "]"));
    const Frame f = r.frame();
    EXPECT_GT(r.renderer().stats().quads, 16384);
    expectColor(f.at(5, 5), Red, "the first tile");
    expectColor(f.at(59 * 12 + 5, 49 * 12 + 5), Blue, "the last tile");
    expectColor(f.at(11, 5), Black, "between tiles");
}

}  // namespace
