#pragma once
// An image: a sprite tinted by a colour; fillAmount (0 to 1) draws a progress bar's share.

#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"

namespace eng {

class Image : public Component {
    GLIMMORA_COMPONENT(Image)
public:
    std::shared_ptr<Sprite> sprite;
    Color color{1, 1, 1, 1};
    float fillAmount = 1;

    static void reflect(TypeBuilder<Image>& t) {
        t.field("color", &Image::color).field("fillAmount", &Image::fillAmount);
    }
};

}  // namespace eng
