#pragma once
// A text label.

#include <string>

#include "engine/Math.h"
#include "engine/Reflection.h"

namespace eng {

class Text : public Component {
    GLIMMORA_COMPONENT(Text)
public:
    std::string text;
    Color color{1, 1, 1, 1};
    float fontSize = 32;

    static void reflect(TypeBuilder<Text>& t) {
        t.field("text", &Text::text).field("color", &Text::color).field("fontSize", &Text::fontSize);
    }
};

}  // namespace eng
