#pragma once
// Scene files: JSON that creates objects and components, sets fields by name, resolves
// references by path inside the file and binds control events to methods by name.
//
// {
//   "objects": [
//     { "name": "Main", "active": true,
//       "transform": { "position": [0, 0, 0], "rotation": 0, "scale": [1, 1, 1] },
//       "components": [ { "type": "Spinner", "enabled": true, "speed": 2, "target": { "ref": "Main/Wheel" } } ],
//       "children": [ { "name": "Wheel" } ] }
//   ]
// }
//
// Control events: "onClick": [ { "target": "Main", "method": "Spinner.reset", "arg": 3 } ].
// A file loads whole or not at all: any error names the file and the place, and no object of
// it stays in the scene.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Reflection.h"
#include "engine/Scene.h"

namespace eng {

class SceneFile {
public:
    static std::vector<GameObject*> load(Scene& scene, const std::filesystem::path& file,
                                         GameObject* parent = nullptr,
                                         const TypeRegistry& types = TypeRegistry::global());
    static std::vector<GameObject*> loadText(Scene& scene, const std::string& text, const std::string& fileLabel,
                                             GameObject* parent = nullptr,
                                             const TypeRegistry& types = TypeRegistry::global());
};

}  // namespace eng
