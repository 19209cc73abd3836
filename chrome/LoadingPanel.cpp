/*
 * Keeps one shared panel and drives its bar. Showing the panel sets Load, update advances the
 * slider while Load is set, and hiding clears it and empties the bar.
 */
#include "chrome/LoadingPanel.h"

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"

LoadingPanel* LoadingPanel::Instance() {
    // The reference is empty before the first use and after the panel is destroyed; the scene is
    // then searched again.
    if (instance_) return instance_.get();
    if (auto* engine = eng::Engine::current())
        if (auto* found = engine->scene().findComponent<LoadingPanel>(true)) instance_ = eng::Ref<LoadingPanel>(found);
    if (!instance_) spdlog::error("An instance of {} is needed in the scene, but there is none.", "LoadingPanel");
    return instance_.get();
}

void LoadingPanel::awake() {
    // The first panel to wake keeps the place; a second one does not replace it.
    if (!instance_) instance_ = eng::Ref<LoadingPanel>(this);
}

void LoadingPanel::onDestroy() {
    // A panel that is not the shared one must leave the reference alone.
    if (instance_.get() == this) instance_.reset();
}

void LoadingPanel::LoadingStart(ELoading state) {
    if (eng::Text* t = _txtLoading.get()) t->text = state == ELoading::LoadData ? LoadText : UnloadText;
    Load = true;
    if (eng::GameObject* r = _root.get()) r->setActive(true);
}

void LoadingPanel::LoadingStop() {
    setBar(0);
    Load = false;
    if (eng::GameObject* r = _root.get()) r->setActive(false);
}

// Shown by anyone (a screen that sets the loading overlay active): the bar cycles.
void LoadingPanel::onEnable() { Load = true; }

void LoadingPanel::onDisable() {
    Load = false;
    setBar(0);
}

void LoadingPanel::update() {
    if (!Load) return;
    eng::Slider* s = _slider.get();
    if (!s) return;
    // At 1 the bar starts again from empty.
    const float next = s->value >= 1 ? 0 : s->value + Speed * static_cast<float>(eng::Time::unscaledDeltaTime());
    // Capped so that the bar is seen full for a frame: 0.98 plus 0.05 shows 1, and the next update
    // shows 0.
    setBar(next > 1 ? 1 : next);
}

void LoadingPanel::setBar(float v) {
    if (eng::Slider* s = _slider.get()) s->setValueWithoutNotify(v);
}
