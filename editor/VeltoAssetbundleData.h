#pragma once
// Groups of a template's own raw images that its animation removes while a recording runs: each
// call of removeTexture (bound to the template's animation) destroys the objects of the raw
// images of group `counter` and moves on to the next group. Outside a recording it does nothing;
// a call past the last group is logged and does nothing.

#include <vector>

#include "engine/Reflection.h"
#include "engine/effects/FieldGroup.h"
#include "engine/ui/RawImage.h"

// One group of raw images that show one picture.
struct selectedImages {
    std::vector<eng::Ref<eng::RawImage>> selectedImgs;

    template <class Self, class F>
    static void fields(Self& s, F&& f) {
        f("selectedImgs", s.selectedImgs);
    }
};

class VeltoAssetbundleData : public eng::Component {
    GLIMMORA_COMPONENT(VeltoAssetbundleData)
public:
    std::vector<selectedImages> selectImgsList;
    int counter = 0;

    void removeTexture();

    static void reflect(eng::TypeBuilder<VeltoAssetbundleData>& t) {
        t.field("selectImgsList", &VeltoAssetbundleData::selectImgsList)
            .field("counter", &VeltoAssetbundleData::counter)
            .method("removeTexture", &VeltoAssetbundleData::removeTexture);
    }
};
