#pragma once
// A raw image: shows a texture as it is (thumbnails, photos, video frames).

#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"

namespace eng {

class RawImage : public Component {
    GLIMMORA_COMPONENT(RawImage)
public:
    std::shared_ptr<Texture2D> texture;
    Color color{1, 1, 1, 1};

    static void reflect(TypeBuilder<RawImage>& t) { t.field("color", &RawImage::color); }
};

}  // namespace eng
