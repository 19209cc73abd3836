#pragma once
// A popup panel over a blurred backdrop. Open() puts a backdrop object "PopupBackground" right
// behind the popup (same parent, the popup's sibling index), sized to the whole canvas: a
// picture of the screen as it was, blurred, under a dimming tint (PopupBackground's sprite in
// dimColor). Until that picture arrives, and where nothing is rendered (headless without
// pictures), the tint alone dims the screen. CloseWindow() plays the animator's "Close" when it
// is in "Open", fades the backdrop out over DestroyTime, then removes it and hides the popup.

#include <memory>

#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/ui/Image.h"
#include "engine/ui/Material.h"

class Popup : public eng::Component {
    GLIMMORA_COMPONENT(Popup)
public:
    static constexpr double DestroyTime = 0.2;
    static constexpr const char* BackgroundName = "PopupBackground";

    std::shared_ptr<eng::Sprite> PopupBackground;  // the tint's sprite (none: a plain rectangle)
    std::shared_ptr<eng::Material> Blur;           // the picture's material (none: the engine's blur effect)
    eng::Color dimColor{0.05f, 0.04f, 0.09f, 0.55f};
    eng::Ref<eng::GameObject> _background;  // while open

    void Open() { AddBackground(); }
    void CloseWindow();
    void AddBackground();
    void RemoveBackground();

    void onDestroy() override;

    static void reflect(eng::TypeBuilder<Popup>& t) {
        t.field("PopupBackground", &Popup::PopupBackground)
            .field("Blur", &Popup::Blur)
            .field("dimColor", &Popup::dimColor)
            .method("Open", &Popup::Open)
            .method("CloseWindow", &Popup::CloseWindow)
            .method("AddBackground", &Popup::AddBackground)
            .method("RemoveBackground", &Popup::RemoveBackground);
    }

private:
    eng::Routine fadeOutAndHide();
    void capturePicture(eng::GameObject& backdrop);
    eng::Subscription picture_, pictureError_;
    eng::RoutineHandle closing_;
};
