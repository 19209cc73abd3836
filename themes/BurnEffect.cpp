#include "themes/BurnEffect.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/render/EffectShaders.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"

namespace UI {

void BurnEffect::Begin(std::function<void()> callback) {
    if (running_) return;
    // The picture it burns: its image, or its raw image (a picture of its own, so the noise
    // spans it whole), or a new image.
    eng::Graphic* image = gameObject()->getComponent<eng::Image>();
    if (!image) image = gameObject()->getComponent<eng::RawImage>();
    if (!image) image = gameObject()->addComponent<eng::Image>();
    material_ = BurnoffShader ? std::make_shared<eng::Material>(*BurnoffShader)
                              : std::make_shared<eng::Material>(eng::EffectShaders::Burn);
    if (!BurnoffShader) spdlog::warn("burn on {}: no burn material, the built-in burn is used", gameObject()->path());
    material_->setColor("_Tint", TintColor);
    material_->setColor("_Boarder", BoarderColor);
    image->material = material_;
    callback_ = std::move(callback);
    running_ = true;
    startRoutine(burn(), "burn");
}

eng::Routine BurnEffect::burn() {
    co_await eng::NextFrame{};
    for (const auto& child : gameObject()->children())
        if (child->activeInHierarchy()) {
            child->setActive(false);
            hidden_.emplace_back(child.get());
        }
    // The cut-off rises by the frame's share of EffectLength, so the burn lasts EffectLength
    // seconds of scene time at any frame rate.
    const float length = std::max(EffectLength, 1e-3f);
    while (material_->getFloat("_Cutoff") < 1) {
        co_await eng::NextFrame{};
        const float step = static_cast<float>(eng::Time::deltaTime()) / length;
        material_->setFloat("_Cutoff", std::min(1.0f, material_->getFloat("_Cutoff") + step));
    }
    material_->setFloat("_Cutoff", 0);
    showHidden();
    running_ = false;
    if (auto done = std::exchange(callback_, nullptr)) done();
    onBurnComplete.invoke();
}

void BurnEffect::showHidden() {
    for (auto& child : hidden_)
        if (auto* c = child.get()) c->setActive(true);
    hidden_.clear();
}

void BurnEffect::onDisable() {
    // A disabled object stops its routines: the burn ends where it is, without its callback,
    // and what it hid comes back.
    if (!running_) return;
    showHidden();
    if (material_) material_->setFloat("_Cutoff", 0);
    running_ = false;
    callback_ = nullptr;
}

}  // namespace UI
