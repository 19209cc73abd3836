#pragma once
// The home catalog: builds the home screen's category buttons and template lists from the
// cached home catalogs.

#include "engine/Reflection.h"

class HomeContent_Cat_Button_Handler : public eng::Component {
    GLIMMORA_COMPONENT(HomeContent_Cat_Button_Handler)
public:
    static inline eng::Ref<HomeContent_Cat_Button_Handler> _instance;

    // Builds the home screen from the cached catalogs (called at the end of the catalog chain,
    // or at once when offline).
    void setButtons();
    int setButtonsCalls() const { return setButtonsCalls_; }

    void Awake() override;
    static void reflect(eng::TypeBuilder<HomeContent_Cat_Button_Handler>& t);

private:
    int setButtonsCalls_ = 0;
};
