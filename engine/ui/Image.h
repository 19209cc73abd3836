#pragma once
// An image: a sprite tinted by a colour. Simple stretches the sprite over the rectangle; Sliced
// keeps the sprite's border unstretched (rounded corners); Filled draws fillAmount (0 to 1) of
// it, for progress bars and timers:
// - Horizontal / Vertical: from the left or the bottom (fillOrigin 0) or the other side (1);
// - Radial90: a quarter turn around a corner, fillOrigin BottomLeft, TopLeft, TopRight,
//   BottomRight (0..3);
// - Radial180: a half turn around the middle of an edge, fillOrigin Bottom, Left, Top, Right;
// - Radial360: a full turn around the centre, starting at the middle of an edge, fillOrigin
//   Bottom, Right, Top, Left.
// A radial fill turns clockwise on screen when fillClockwise is on. Its angles are measured in
// the rectangle stretched to a square, so 12.5 % of Radial360 always reaches a corner.
// Without a sprite it is a plain rectangle of its colour.

#include <array>
#include <memory>

#include "engine/Math.h"
#include "engine/Reflection.h"
#include "engine/Texture2D.h"
#include "engine/ui/Graphic.h"

namespace eng {

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
inline constexpr std::array<const char*, 3> ImageTypeNames{"Simple", "Sliced", "Filled"};
inline constexpr std::array<const char*, 5> FillMethodNames{"Horizontal", "Vertical", "Radial90", "Radial180",
                                                            "Radial360"};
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
    bool fillClockwise = true;
    // Shrinks the drawn picture to the sprite's aspect, centred.
    bool preserveAspect = false;

    static void reflect(TypeBuilder<Image>& t) {
        reflectGraphic(t);
        t.field("sprite", &Image::sprite)
            .field("fillAmount", &Image::fillAmount)
            .field("imageType", &Image::type)
            .field("fillMethod", &Image::fillMethod)
            .field("fillOrigin", &Image::fillOrigin)
            .field("fillClockwise", &Image::fillClockwise)
            .field("preserveAspect", &Image::preserveAspect);
    }
};

}  // namespace eng
