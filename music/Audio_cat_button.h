#pragma once
// A category button of the music library: a toggle that shows its category's track list while
// it is on, and the category's icon, fetched once into the cache folder and shown from there.

#include <memory>
#include <string>

#include "content/ToFileDownloadHandler.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Toggle.h"

class Audio_cat_button : public eng::Component {
    GLIMMORA_COMPONENT(Audio_cat_button)
public:
    std::string catImg_path;
    eng::Ref<eng::GameObject> cat_ScrollerObject;
    eng::Ref<eng::RawImage> image;
    eng::Ref<eng::Toggle> theToggle;
    std::shared_ptr<ToFileDownloadHandler> dh;

    void onChangeToggleValue();

    void awake() override;
    void start() override;
    void onDestroy() override;
    static void reflect(eng::TypeBuilder<Audio_cat_button>& t);

private:
    eng::Routine fetchIcon(std::string url);
    eng::Routine showIcon(std::string file);
    eng::Subscription toggleChanged_;
};
