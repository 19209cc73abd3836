// The renderer on small scenes, read back pixel by pixel: draw order, fill amount, masks, canvas
// group alpha, text placement and wrapping, material shaders, texture upload, re-upload,
// destruction and scaling to the GPU's limit.

#include <gtest/gtest.h>

#include <array>

#include "engine/render/Renderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "ui/UiTestSupport.h"

using namespace uitest;

namespace {

using Rgba = std::array<int, 4>;

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> px;
    // At screen pixel (x, y), lower-left origin like the canvas.
    Rgba at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
};

struct RenderScene : UiScene {
    explicit RenderScene(eng::RendererOptions options = {}) : UiScene(false) {
        ui.reset();
        eng::UiSystemOptions o;
        o.renderer = options;
        ui = std::make_unique<eng::UiSystem>(*engine, o);
    }
    eng::Renderer& renderer() { return *ui->renderer(); }
    Frame frame() {
        engine->runFrame();
        Frame f{renderer().width(), renderer().height(), {}};
        renderer().readPixels(f.px);
        return f;
    }
};

void expectColor(const Rgba& got, const Rgba& want, const char* where, int tolerance = 2) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], tolerance) << where << " channel " << c;
}

std::string box(const std::string& name, int x, int y, int w, int h, const std::string& graphic, const std::string& extra = "",
                const std::string& children = "[]") {
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "anchoredPosition": [)" + std::to_string(x) + "," + std::to_string(y) + R"(], "sizeDelta": [)" +
           std::to_string(w) + "," + std::to_string(h) + "]}, " + graphic + extra + R"(], "children": )" + children + "}";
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
    const std::string filled = box("Bar", 100, 100, 400, 40,
                                   R"({"type": "Image", "color": [0, 1, 0], "imageType": "Filled", "fillAmount": 0.25})");
    const std::string masked = box("Clip", 100, 300, 200, 200, R"({"type": "Image", "color": [0, 0, 0, 1]}, {"type": "Mask", "showMaskGraphic": false})", "",
                                   "[" + box("Big", -100, -100, 600, 600, R"({"type": "Image", "color": [1, 1, 0]})") + "]");
    const std::string faded = box("Fade", 400, 800, 200, 200, R"({"type": "Image", "color": [1, 1, 1]}, {"type": "CanvasGroup", "alpha": 0.5})");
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
                          R"({"type": "Text", "text": "one two three four five six seven", "fontSize": 40})") + "]"));
    Frame f = r.frame();
    auto [l0, l1] = inkColumns(f, 100, 1000, 500, 60);
    auto [c0, c1] = inkColumns(f, 100, 900, 500, 60);
    auto [r0, r1] = inkColumns(f, 100, 800, 500, 60);
    ASSERT_GE(l0, 0);
    EXPECT_LT(l0, 110);                           // starts at the left edge
    EXPECT_NEAR((c0 + c1) / 2.0, 350, 4);         // centred on the box
    EXPECT_GT(r1, 590);                           // ends at the right edge
    EXPECT_NEAR(l1 - l0, r1 - r0, 2);             // the same word, the same width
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
        "material": {"shader": "Test/Tint", "colors": {"_Tint": [0, 0, 1, 1]}, "floats": {"_Amount": 0.5}}})") + "]"));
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
                px[static_cast<std::size_t>((y * w + x) * 4 + c)] = static_cast<std::uint8_t>((x < w / 2 ? left : right)[static_cast<std::size_t>(c)]);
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

}  // namespace
