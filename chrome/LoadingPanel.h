#pragma once
// The loading panel: a text over a bar that fills and starts again while something loads (one
// cycle in 10 seconds of unscaled time, so it moves whatever the time scale). Reached through
// Instance(), which looks the panel up in the scene the first time. The bar cycles whenever the
// panel is on screen, whoever showed it, and rests at 0 while hidden.

#include "engine/Reflection.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

enum class ELoading { LoadData = 0, UnloadData = 1 };

class LoadingPanel : public eng::Component {
    GLIMMORA_COMPONENT(LoadingPanel)
public:
    static constexpr float Speed = 0.1f;  // of the bar per second
    static constexpr const char* LoadText = "LOADING DATA ...";
    static constexpr const char* UnloadText = "UNLOADING DATA ...";

    eng::Ref<eng::GameObject> _root;  // the panel object
    eng::Ref<eng::Text> _txtLoading;
    eng::Ref<eng::Slider> _slider;
    bool Load = false;  // the bar is cycling

    // The scene's panel, or nothing (logged) when the scene has none.
    static LoadingPanel* Instance();

    void LoadingStart(ELoading state);
    void LoadingStop();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void update() override;

    static void reflect(eng::TypeBuilder<LoadingPanel>& t) {
        t.field("_root", &LoadingPanel::_root)
            .field("_txtLoading", &LoadingPanel::_txtLoading)
            .field("_slider", &LoadingPanel::_slider)
            .field("Load", &LoadingPanel::Load)
            .method("LoadingStop", &LoadingPanel::LoadingStop);
    }

private:
    void setBar(float v);
    static inline eng::Ref<LoadingPanel> instance_;
};
