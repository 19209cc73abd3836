/*
 * Connects layout, input handling and drawing to an engine by filling its inputStep and renderStep
 * hooks. The constructor also publishes the system in its context's state and installs the
 * font-based text measuring; the destructor undoes all of this. The hooks capture this object and
 * the destructor writes to the engine, so the engine must outlive it.
 */
#include "engine/window/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/render/Font.h"
#include "engine/render/PngFile.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextMetrics.h"

namespace eng {

namespace {
// The renderer's fonts measure for the UI (the input field's caret). Shaping needs no GL
// context, so it serves without rendering too.
TextExtent measureWithFonts(const Text& t, std::string_view utf8) {
    // Fonts are shaped at whole pixel sizes and the result is scaled back. Size 20.4 is shaped at
    // 20 and multiplied by 1.02. A size of 0 or less is measured at 1 pixel.
    const int px = std::max(1, static_cast<int>(std::lround(t.fontSize)));
    const float unitsPerPixel = t.fontSize > 0 ? t.fontSize / static_cast<float>(px) : 1;
    try {
        Font& font = *FontLibrary::get(t.font, t.fontStyle);
        std::vector<ShapedGlyph> glyphs;
        font.shape(utf8, px, glyphs);
        float width = 0;
        for (const ShapedGlyph& g : glyphs) width += g.advance;
        const LineMetrics m = font.metrics(px);
        return {width * unitsPerPixel, (m.ascender - m.descender) * unitsPerPixel};
    } catch (const FontError&) {
        return {};  // no font at all: already logged by the library
    }
}
}  // namespace

UiSystem::UiSystem(Engine& engine, UiSystemOptions options) : engine_(engine) {
    // Checked before anything is changed, so a refused second system leaves the running one's
    // input and hooks alone.
    if (state_.current) throw std::logic_error("only one UI system runs at a time");
    Input::reset();
    // Creating the renderer may throw, and the destructor would not run then, so this comes before
    // the hooks and the current pointer are set.
    if (options.render) renderer_ = std::make_unique<Renderer>(options.renderer);
    engine_.inputStep = [this] {
        RectTransform::layout(engine_.scene());
        events_.process(engine_.scene());
    };
    engine_.renderStep = [this] {
        // Layout runs without a renderer too, so rectangles are current after the frame's updates
        // in headless runs.
        RectTransform::layout(engine_.scene());
        if (!renderer_) return;
        renderer_->render(engine_.scene(), [this] { beforeDrawingListeners_.raise(*renderer_); });
        frameRendered();
    };
    state_.current = this;
    TextMetrics::install(measureWithFonts);
}

UiSystem::~UiSystem() {
    state_.current = nullptr;
    TextMetrics::install(nullptr);
    frameListeners_.clear();
    beforeDrawingListeners_.clear();
    engine_.inputStep = nullptr;
    engine_.renderStep = nullptr;
    Input::reset();
}

Subscription UiSystem::addFrameRenderedListener(FrameListener listener) {
    return frameListeners_.add(std::move(listener));
}

Subscription UiSystem::addBeforeDrawingListener(FrameListener listener) {
    return beforeDrawingListeners_.add(std::move(listener));
}

void UiSystem::frameRendered() { frameListeners_.raise(*renderer_); }

void UiSystem::saveScreenshot(const std::filesystem::path& file) {
    // A width of 0 means the renderer exists but has not drawn yet.
    if (!renderer_ || renderer_->width() == 0) throw RenderError("no frame has been rendered");
    renderer_->readPixels(frame_);
    PngFile::write(file, renderer_->width(), renderer_->height(), frame_);
}

}  // namespace eng
