#pragma once
// A home category button: shows its category's icon, cached in "/00TestData/". When online, a
// cached icon is first compared in size with the server's copy and fetched again when it differs.
// The same button serves the theme picker's categories (isThemeCat): there a click also swaps
// the category row (ownParent) for the theme buttons (themeButtonParent). On the home screen a
// click does nothing beyond the toggle's own switching.
//
// A theme category's click is raised as themeCategoryTapped, which app/ hands to the theme
// picker above this folder, so that the category's list is filled on its first tap.

#include <memory>
#include <string>

#include "content/ToFileDownloadHandler.h"
#include "engine/Event.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Toggle.h"

class Home_cat_button : public eng::Component, public eng::PointerClickHandler {
    GLIMMORA_COMPONENT(Home_cat_button)
public:
    std::string catImg_path;  // the icon's address
    eng::Ref<eng::RawImage> image;
    eng::Ref<eng::GameObject> cat_ScrollerObject;  // the category's list, shown while on
    eng::Ref<eng::Toggle> theToggle;
    bool isThemeCat = false;
    eng::Ref<eng::GameObject> ownParent, themeButtonParent;
    std::shared_ptr<ToFileDownloadHandler> dh;  // the icon download in flight
    bool needDeleting = false;
    static inline eng::Event<Home_cat_button*> themeCategoryTapped;

    eng::Routine fetchImg(std::string url);
    eng::Routine CheckFileSize(std::string url, std::string filePath);
    eng::Routine FireWebRequest(DownloadBuffer buffer, std::string path, std::string url,
                                std::shared_ptr<platform::HttpRequest> www);
    eng::Routine fetchImageForCategory(std::string url);

    void onChangeToggleValue();
    void onPointerClick(eng::PointerEventData&) override;

    void awake() override;
    void start() override;
    void onDestroy() override;
    static void reflect(eng::TypeBuilder<Home_cat_button>& t);

private:
    eng::Subscription toggleChanged_;
};
