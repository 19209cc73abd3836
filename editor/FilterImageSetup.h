#pragma once
// A filter button: its filter source `filterImge` (an object with a raw image and the filter's
// UI effect, and maybe beat reactors) previews the filter on the user's first photo while the
// button is shown, and setFilter (bound to the button in the scene) applies it to the photo layer
// and shows this button's `selectedMark`, hiding the marks of the other filter buttons beside it.

#include "engine/GameObject.h"
#include "engine/Reflection.h"

class FilterImageSetup : public eng::Component {
    GLIMMORA_COMPONENT(FilterImageSetup)
public:
    eng::Ref<eng::GameObject> filterImge;
    eng::Ref<eng::GameObject> selectedMark;  // shown while this button's filter is the one applied

    void setFilter();
    void onEnable() override;
    void onDisable() override;

    static void reflect(eng::TypeBuilder<FilterImageSetup>& t) {
        t.field("filterImge", &FilterImageSetup::filterImge)
            .field("selectedMark", &FilterImageSetup::selectedMark)
            .method("setFilter", &FilterImageSetup::setFilter);
    }
};
