#pragma once
// On the editor's photo layer: its image objects (each with a raw image that shows a photo), the
// raw image that previews one of them, and their mask images. The first image is where the
// template's thumbnail shows while no photo was picked.

#include <vector>

#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/ui/RawImage.h"

class FilterCheckScript : public eng::Component {
    GLIMMORA_COMPONENT(FilterCheckScript)
public:
    std::vector<eng::Ref<eng::GameObject>> obj;
    eng::Ref<eng::RawImage> backImg;
    std::vector<eng::Ref<eng::GameObject>> maskObj;

    static void reflect(eng::TypeBuilder<FilterCheckScript>& t) {
        t.field("obj", &FilterCheckScript::obj)
            .field("backImg", &FilterCheckScript::backImg)
            .field("maskObj", &FilterCheckScript::maskObj);
    }
};
