#include "engine/window/UiSystem.h"

#include "engine/Engine.h"
#include "engine/render/PngFile.h"
#include "engine/ui/RectTransform.h"

namespace eng {

UiSystem::UiSystem(Engine& engine, UiSystemOptions options) : engine_(engine) {
    Input::reset();
    if (options.render) renderer_ = std::make_unique<Renderer>(options.renderer);
    engine_.inputStep = [this] {
        RectTransform::layout(engine_.scene());
        events_.process(engine_.scene());
    };
    engine_.renderStep = [this] {
        RectTransform::layout(engine_.scene());
        if (!renderer_) return;
        renderer_->render(engine_.scene());
        if (onFrameRendered) onFrameRendered(*renderer_);
    };
}

UiSystem::~UiSystem() {
    engine_.inputStep = nullptr;
    engine_.renderStep = nullptr;
    Input::reset();
}

void UiSystem::saveScreenshot(const std::filesystem::path& file) {
    if (!renderer_ || renderer_->width() == 0) throw RenderError("no frame has been rendered");
    renderer_->readPixels(frame_);
    PngFile::write(file, renderer_->width(), renderer_->height(), frame_);
}

}  // namespace eng
