#pragma once
// An image: a sprite tinted by a colour. Simple stretches the sprite over the rectangle; Sliced
// keeps the sprite's border unstretched (rounded corners); Filled draws fillAmount (0 to 1) of
// it, from the left or the bottom (fillOrigin 0) or the other side (1), for progress bars.
// Without a sprite it is a plain rectangle of its colour.

#include <array>
#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/Graphic.h"

namespace eng {

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical };
inline constexpr std::array<const char*, 3> ImageTypeNames{"Simple", "Sliced", "Filled"};
inline constexpr std::array<const char*, 2> FillMethodNames{"Horizontal", "Vertical"};
template <>
struct FieldCodec<ImageType> : NamedEnumCodec<ImageType, ImageTypeNames> {};
template <>
struct FieldCodec<FillMethod> : NamedEnumCodec<FillMethod, FillMethodNames> {};

class Image : public Graphic {
    GLIMMORA_COMPONENT(Image)
public:
    std::shared_ptr<Sprite> sprite;
    float fillAmount = 1;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    // Shrinks the drawn picture to the sprite's aspect, centred.
    bool preserveAspect = false;

    static void reflect(TypeBuilder<Image>& t) {
        reflectGraphic(t);
        t.field("sprite", &Image::sprite)
            .field("fillAmount", &Image::fillAmount)
            .field("imageType", &Image::type)
            .field("fillMethod", &Image::fillMethod)
            .field("fillOrigin", &Image::fillOrigin)
            .field("preserveAspect", &Image::preserveAspect);
    }
};

}  // namespace eng
