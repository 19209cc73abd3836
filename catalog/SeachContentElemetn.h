#pragma once
// On the search results list: its scrolling area, where the list view and its data sit.

#include "engine/Reflection.h"

class SeachContentElemetn : public eng::Component {
    GLIMMORA_COMPONENT(SeachContentElemetn)
public:
    eng::Ref<eng::GameObject> GridWithNameElements2;
    static void reflect(eng::TypeBuilder<SeachContentElemetn>& t) {
        t.field("GridWithNameElements2", &SeachContentElemetn::GridWithNameElements2);
    }
};
