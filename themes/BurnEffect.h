#pragma once
// A burn-off dissolve of its object's image (or raw image): the picture draws a copy of `BurnoffShader` (a
// material of the "UI/Burn" shader, tinted `TintColor` with a `BoarderColor` glow on the burning
// line) whose "_Cutoff" rises from its value to 1 over `EffectLength` seconds of scene time;
// the object's active children are hidden meanwhile. At the end the cut-off goes back to 0, the
// children come back, the callback given to Begin is called and `onBurnComplete` is raised.
// A burn starts by itself when the component starts; Begin during a burn is ignored.

#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/ui/Material.h"
#include "engine/ui/UiFieldCodecs.h"

namespace UI {

class BurnEffect : public eng::Component {
    GLIMMORA_COMPONENT(BurnEffect)
public:
    std::shared_ptr<eng::Material> BurnoffShader;
    eng::Color TintColor{1, 1, 1, 1};
    eng::Color BoarderColor{1, 0, 0, 1};
    float EffectLength = 0.75f;
    eng::ControlEvent<> onBurnComplete;

    // The copy of BurnoffShader the image draws (none before the first burn).
    const std::shared_ptr<eng::Material>& material() const { return material_; }
    bool isBurning() const { return running_; }

    void Begin(std::function<void()> callback);
    void statanim() { Begin(nullptr); }

    void start() override { statanim(); }
    void onDisable() override;

    static void reflect(eng::TypeBuilder<BurnEffect>& t) {
        t.field("BurnoffShader", &BurnEffect::BurnoffShader)
            .field("TintColor", &BurnEffect::TintColor)
            .field("BoarderColor", &BurnEffect::BoarderColor)
            .field("EffectLength", &BurnEffect::EffectLength)
            .field("onBurnComplete", &BurnEffect::onBurnComplete)
            .method("statanim", &BurnEffect::statanim);
    }

private:
    eng::Routine burn();
    void showHidden();

    std::shared_ptr<eng::Material> material_;
    bool running_ = false;
    std::function<void()> callback_;
    std::vector<eng::Ref<eng::GameObject>> hidden_;
};

}  // namespace UI
