#pragma once
// A raw image: shows a texture as it is (thumbnails, photos, video frames), stretched over the
// rectangle; uvRect picks the part of the texture shown (0..1, lower-left origin). Without a
// texture it draws nothing.

#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/Graphic.h"

namespace eng {

class RawImage : public Graphic {
    GLIMMORA_COMPONENT(RawImage)
public:
    std::shared_ptr<Texture2D> texture;
    Rect uvRect{0, 0, 1, 1};

    static void reflect(TypeBuilder<RawImage>& t) {
        reflectGraphic(t);
        t.field("texture", &RawImage::texture).field("uvRect", &RawImage::uvRect);
    }
};

}  // namespace eng
