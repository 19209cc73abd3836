#pragma once
// The art of a template, drawn by code from its description (samples/templates/NAME/art.json):
// each texture is a size and a list of layers painted over each other, anti-aliased, in pixel
// coordinates with the origin at the top left.
//
//   { "textures": { "frame": { "size": [360, 640], "layers": [
//       { "shape": "gradient", "colors": [[255, 200, 220], [250, 120, 170]] },
//       { "shape": "window", "rect": [55, 120, 250, 350], "radius": 18 },
//       { "shape": "frame", "rect": [49, 114, 262, 362], "radius": 22, "width": 8, "color": [255, 255, 255] } ] } } }
//
// Shapes (colours are [r, g, b] or [r, g, b, a], 0 to 255; "soft" widens an edge's blur in pixels):
// - gradient: the whole texture, "colors" from top to bottom ("radial": true: from the centre
//   "center" out to "radius");
// - window: cuts a rounded rectangle "rect" [x, y, w, h] with corner "radius" out to transparency;
// - rect: a filled rounded rectangle; frame: its outline of "width";
// - circle: "center", "radius"; ring: its outline of "width";
// - star: "center", "radius", "inner" (the inner radius as a part of the outer), "points",
//   "rotation" (degrees);
// - heart: "center", "size";
// - balloon: "center", "radius" (an upright oval with a knot and a string below);
// - flower: "center", "radius", "petals", with a centre of "centerColor";
// - scatter: "count" small pieces ("pieces": "confetti", "dots" or "stars") at places drawn from
//   "seed" over "rect" (the whole texture by default), sized between "sizes" [min, max], in the
//   "colors" taken in turn.
// Nothing is read from outside the description.

#include <nlohmann/json.hpp>

#include "platform/ImageCodec.h"

namespace tools {

class TemplateArt {
public:
    // One texture from its description; throws std::runtime_error naming the fault.
    static platform::Image draw(const nlohmann::json& texture);
};

}  // namespace tools
