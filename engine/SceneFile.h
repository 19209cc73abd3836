#pragma once
// Scene files: JSON that creates objects and components, sets fields by name, resolves
// references by path inside the file, binds control events to methods by name, and instances
// other files (prefabs) as objects.
//
// {
//   "objects": [
//     { "name": "Main", "active": true,
//       "transform": { "position": [0, 0, 0], "rotation": 0, "scale": [1, 1, 1] },
//       "components": [ { "type": "Spinner", "enabled": true, "speed": 2, "target": { "ref": "Main/Wheel" } } ],
//       "children": [ { "name": "Wheel" },
//                     { "prefab": "parts/Card.prefab.json", "name": "LeftCard" } ] }
//   ]
// }
//
// Control events: "onClick": [ { "target": "Main", "method": "Spinner.reset", "arg": 3 } ].
//
// References ("ref" of an object or component field, "target" of a binding) are paths:
//  - absolute, from the file's top objects: "Main/Wheel";
//  - relative to the object that holds the field: "." (itself), "./Wheel" (a child), "../Label"
//    (a sibling), "../../Card/Text". A path may not lead above the file's top objects.
// Each step must name exactly one object.
//
// Prefabs. An entry with "prefab" instead of "name" instances another scene file, whose one top
// object becomes this object (with everything below it). The file name is relative to the folder
// of the file that holds the entry. Paths inside the prefab resolve inside the instance, so a
// prefab is self-contained; what an instance changes is written next to it:
//
//   { "prefab": "parts/Card.prefab.json",      the file
//     "name": "LeftCard",                      the instance's own name and active state
//     "active": false,                         (both default to the prefab's)
//     "overrides": {                           by path relative to the instance ("." is itself),
//       ".": { "components": { "RectTransform": { "anchoredPosition": [-170, 0] } } },
//       "Thumbnail": { "active": false,
//                      "transform": { "scale": [2, 2, 1] },
//                      "components": { "RawImage": { "color": [1, 0, 0, 1] },
//                                      "Image#1": { "enabled": false } } },
//       "Button": { "components": { "Button": { "onClick": [ { "target": "Main", "method": "Spinner.reset" } ] } } }
//     } }
//
// An override may set an object's "name", "active", "transform" keys and its components'
// "enabled" and fields. Override paths use the prefab's own names; a component is named by its
// type ("Image" the first Image of the object, "Image#1" the second). Values in overrides are
// read in the instancing file: absolute references start at its top objects, relative ones at
// the object that holds the field, so an instance is wired to the rest of its file there. An
// instance takes no children or components of its own. A prefab that instances itself, directly
// or through others, is refused with the chain of files.
//
// Canonical form (what save writes, and what `glimmora-content scene fmt` makes of a file):
// only values that differ from the defaults (a transform key from position 0, rotation 0,
// scale 1; a field from a freshly created component of its type; for an instance, from the
// prefab), keys in a fixed order (objects: name, active, transform, components, children;
// instances: prefab, name, active, overrides; components: type, enabled, then fields in their
// declared order), 2-space indent, arrays of up to 4 numbers and objects of up to 3 plain values
// on one line. Instances stay instances, and references keep the spelling they were read with
// (one spelling per holder and target: the first read); a reference made by code is written
// relative when its target is the holder, below it or below one of its two nearest ancestors
// ("./Text", "../Label", "../../Card/Text"), else from the file's top.
//
// A file loads whole or not at all: any error names the file and the place (a JSON pointer),
// and no object of it stays in the scene.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Reflection.h"
#include "engine/Scene.h"

namespace eng {

// What saving a file needs besides its objects.
struct SceneSource {
    std::map<const GameObject*, std::string> prefabs;  // the file's own instances: root -> "prefab" as written
    // How each reference was spelled: (object holding the field, target) -> path as written.
    std::map<std::pair<const GameObject*, const GameObject*>, std::string> spellings;
};

// A file read into objects that are in no scene's hierarchy yet (nothing woke up).
struct SceneDocument {
    std::vector<std::shared_ptr<GameObject>> roots;
    SceneSource source;
    std::vector<GameObject*> rootPointers() const;
};

struct SceneSaveOptions {
    // Leave out references to objects outside the written roots (null fields, bindings dropped)
    // instead of failing; for cutting a part out of a larger file.
    bool dropOutsideReferences = false;
};

class SceneFile {
public:
    static std::vector<GameObject*> load(Scene& scene, const std::filesystem::path& file, GameObject* parent = nullptr,
                                         const TypeRegistry& types = TypeRegistry::global());
    // Prefab names are relative to the folder of fileLabel.
    static std::vector<GameObject*> loadText(Scene& scene, const std::string& text, const std::string& fileLabel,
                                             GameObject* parent = nullptr,
                                             const TypeRegistry& types = TypeRegistry::global());

    static SceneDocument read(Scene& scene, const std::filesystem::path& file,
                              const TypeRegistry& types = TypeRegistry::global());
    static SceneDocument readText(Scene& scene, const std::string& text, const std::string& fileLabel,
                                  const TypeRegistry& types = TypeRegistry::global());

    // The canonical text of a file at `file` whose top objects are `roots` (objects anywhere;
    // nothing above them is written). Instances in source.prefabs are compared with their
    // prefab files, read again from disk (objects for that are made in `scratch`). Throws
    // SceneFileError naming `file` when something cannot be written.
    static std::string save(Scene& scratch, const std::vector<GameObject*>& roots, const SceneSource& source,
                            const std::filesystem::path& file, const TypeRegistry& types = TypeRegistry::global(),
                            SceneSaveOptions options = {});

    // Reads `file` and returns its canonical text; throws SceneFileError when it does not load.
    static std::string canonicalText(const std::filesystem::path& file,
                                     const TypeRegistry& types = TypeRegistry::global());
};

}  // namespace eng
