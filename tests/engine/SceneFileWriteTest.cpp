// Scene files written back: every field kind saved and read again, canonical text, prefab
// instances with overrides (nested, and cycles refused), and references relative to the object
// that holds them.

#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "engine/SceneFile.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiFieldCodecs.h"
#include "engine/ui/ValueEvent.h"
#include "tools/ToolTestSupport.h"

using namespace testsupport;
using nlohmann::json;

namespace {

// The file stores this enum by its number, so 2 stands for Fast. TextAnchor below is different: it
// is saved by name, even when it was read as a number.
enum class Mode { Off, Slow, Fast };

// One field of every kind the codecs know.
class Kinds : public eng::Component {
    GLIMMORA_COMPONENT(Kinds)
public:
    // These initial values are the defaults that saving compares with: a field that still has its
    // initial value is left out of the text. Changing one here changes what the expected texts
    // below contain.
    bool flag = false;
    int count = 0;
    float ratio = 0;
    std::string label;
    Mode mode = Mode::Off;
    eng::Vec2 size{};
    eng::Vec3 offset{};
    eng::Color tint{1, 1, 1, 1};
    eng::Rect area{};
    eng::TextAnchor anchor = eng::TextAnchor::UpperLeft;
    std::shared_ptr<eng::Sprite> sprite;
    std::shared_ptr<eng::Texture2D> texture;
    std::shared_ptr<eng::Material> material;
    eng::Padding padding;
    std::vector<float> steps;
    std::vector<eng::Ref<eng::GameObject>> targets;
    eng::Ref<eng::GameObject> target;
    // A reference to a component is written as the path of the object that holds it; the field's
    // type decides which component is taken.
    eng::Ref<Kinds> peer;
    eng::ControlEvent<> onTap;
    eng::ValueEvent<float, float> onRange;

    // Targets for event bindings, one without an argument and one for each kind of fixed argument.
    // They are empty because the tests look at the bindings and do not invoke them.
    void poke() {}
    void setCount(int) {}
    void setRatio(float) {}
    void setFlag(bool) {}
    void setLabel(const std::string&) {}

    // The strings are the keys in the file, and the order of the calls is the order in which
    // fields are saved. The canonical text test depends on that: `size` comes out before `steps`
    // although its input has them the other way round.
    static void reflect(eng::TypeBuilder<Kinds>& t) {
        t.field("flag", &Kinds::flag)
            .field("count", &Kinds::count)
            .field("ratio", &Kinds::ratio)
            .field("label", &Kinds::label)
            .field("mode", &Kinds::mode)
            .field("size", &Kinds::size)
            .field("offset", &Kinds::offset)
            .field("tint", &Kinds::tint)
            .field("area", &Kinds::area)
            .field("anchor", &Kinds::anchor)
            .field("sprite", &Kinds::sprite)
            .field("texture", &Kinds::texture)
            .field("material", &Kinds::material)
            .field("padding", &Kinds::padding)
            .field("steps", &Kinds::steps)
            .field("targets", &Kinds::targets)
            .field("target", &Kinds::target)
            .field("peer", &Kinds::peer)
            .field("onTap", &Kinds::onTap)
            .field("onRange", &Kinds::onRange)
            .method("poke", &Kinds::poke)
            .method("setCount", &Kinds::setCount)
            .method("setRatio", &Kinds::setRatio)
            .method("setFlag", &Kinds::setFlag)
            .method("setLabel", &Kinds::setLabel);
    }
};

struct SceneFileWriteTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = makeEngine();
    eng::Scene& scene = engine->scene();
    tooltest::ScratchDir dir;

    // The registry is global while a fixture is constructed for each test, so the same type is
    // registered repeatedly within a run.
    SceneFileWriteTest() { eng::TypeRegistry::global().add<Kinds>(); }

    // Names may contain folders, as in "parts/Card.prefab.json", so that the tests can check how
    // paths between files are resolved.
    std::filesystem::path put(const std::string& name, const std::string& text) {
        tooltest::writeFile(dir.path() / name, text);
        return dir.path() / name;
    }
    // The canonical text of a file written at `name`.
    std::string canonical(const std::string& name, const std::string& text) {
        // The text goes through a real file because prefab paths are looked up from the place of
        // the file that names them. An existing file of that name is overwritten.
        return eng::SceneFile::canonicalText(put(name, text));
    }
    // Returns the message, or "loaded" when nothing was thrown; a missing error then shows up as a
    // plain mismatch in the caller's comparison.
    std::string loadError(const std::string& name) {
        try {
            eng::SceneFile::load(scene, dir.path() / name);
        } catch (const eng::SceneFileError& e) {
            return e.what();
        }
        return "loaded";
    }
};

// A file with A (holding Kinds, one field set) and its child B (holding Kinds).
std::string withField(const std::string& field, const std::string& value) {
    return R"({"objects": [ {"name": "A", "components": [ {"type": "Kinds", ")" + field + "\": " + value +
           R"(} ], "children": [ {"name": "B", "components": [ {"type": "Kinds"} ]} ]} ]})";
}

TEST_F(SceneFileWriteTest, EveryFieldKindSavesAsItReadsAndLoadsBackTheSame) {
    // Where `saved` is given, the value is brought into a standard form: a colour of three numbers
    // gains its alpha of 1, a padding side of 0 is dropped, and the default shader is left out,
    // which leaves {} for the material. The 0.1 case shows that a float is written in its short
    // form and not as the 0.10000000149 it becomes when widened to double.
    struct Case {
        const char* field;
        const char* value;
        const char* saved;  // canonical form; nullptr: the value as given
    } cases[] = {
        {"flag", "true", nullptr},
        {"count", "-7", nullptr},
        {"ratio", "0.1", nullptr},
        {"ratio", "2.0", "2"},
        {"label", R"("caf\u00e9 \"quoted\"")", nullptr},
        {"mode", "2", nullptr},
        {"size", "[720, 1280.5]", nullptr},
        {"offset", "[1, -2, 0.25]", nullptr},
        {"tint", "[1, 0, 0]", "[1, 0, 0, 1]"},
        {"tint", "[0.086, 0.071, 0.153, 0.5]", nullptr},
        {"area", "[0, 0.5, 1, 0.5]", nullptr},
        {"anchor", R"("MiddleCenter")", nullptr},
        {"anchor", "4", R"("MiddleCenter")"},
        {"sprite", R"("icon:download")", nullptr},
        {"texture", R"("icon:play")", nullptr},
        {"material", R"({"shader": "UI/Glow", "floats": {"_Cutoff": 0.5}, "colors": {"_Tint": [1, 0, 0, 1]}})",
         nullptr},
        {"material", R"({"shader": "UI/Default"})", "{}"},
        {"padding", R"({"left": 8, "top": 4, "right": 0})", R"({"left": 8, "top": 4})"},
        {"steps", "[0, 0.5, 1, 1.5, 2]", nullptr},
        {"targets", R"([{"ref": "A/B"}, {"ref": "A"}])", nullptr},
        {"target", R"({"ref": "A/B"})", nullptr},
        {"peer", R"({"ref": "./B"})", nullptr},
        {"onTap", R"([{"target": "A/B", "method": "Kinds.poke"},
                      {"target": "A/B", "method": "Kinds.setCount", "arg": 3},
                      {"target": "A/B", "method": "Kinds.setRatio", "arg": 0.5},
                      {"target": "A/B", "method": "Kinds.setFlag", "arg": true},
                      {"target": ".", "method": "Kinds.setLabel", "arg": "x"}])",
         nullptr},
        {"onRange", R"([{"target": "./B", "method": "Kinds.poke"}])", nullptr},
    };
    for (const auto& c : cases) {
        // Names the field and the value in a failure, since the same checks run for all the cases.
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        const std::string first = canonical("kinds.scene.json", withField(c.field, c.value));
        const json saved = json::parse(first)["objects"][0]["components"][0];
        // A third key would mean that a default was written, or that setting one field had changed
        // another.
        EXPECT_EQ(saved.size(), 2u) << first;  // "type" and the one field that is not the default
        EXPECT_EQ(saved[c.field], json::parse(c.saved ? c.saved : c.value)) << first;
        // Loaded again from the saved text, it saves the same: the same objects and values.
        EXPECT_EQ(canonical("again.scene.json", first), first);
    }
}

TEST_F(SceneFileWriteTest, ReloadedValuesAreTheOriginalOnes) {
    // `peer` names B by its path from the top, the binding by a path from the holder. Both must
    // lead to the same component after saving and loading.
    const std::string saved = canonical("a.scene.json", R"({"objects": [ {"name": "A", "components": [ {"type": "Kinds",
        "ratio": 0.1, "tint": [0.2, 0.4, 0.6, 0.8], "sprite": "icon:download", "peer": {"ref": "A/B"},
        "onTap": [ {"target": "./B", "method": "Kinds.setCount", "arg": 3} ] } ],
        "children": [ {"name": "B", "components": [ {"type": "Kinds"} ]} ]} ]})");
    // The scene is loaded from the saved text and not from the original, so the checks below cover
    // writing and reading together.
    auto roots = eng::SceneFile::loadText(scene, saved, (dir.path() / "a.scene.json").string());
    auto* a = roots[0]->getComponent<Kinds>();
    auto* b = roots[0]->find("B")->getComponent<Kinds>();
    // Exact comparison on purpose: the text must carry enough digits to give back the very same
    // float.
    EXPECT_EQ(a->ratio, 0.1f);
    EXPECT_EQ(a->tint.b, 0.6f);
    EXPECT_EQ(a->sprite->name, "icon:download");
    EXPECT_EQ(a->peer.get(), b);
    ASSERT_EQ(a->onTap.bindings().size(), 1u);
    EXPECT_EQ(a->onTap.bindings()[0].target.get(), b);
    // std::get throws if the variant holds another type, so this also checks that 3 came back as
    // an int and not as a float.
    EXPECT_EQ(std::get<int>(a->onTap.bindings()[0].staticArg), 3);
}

TEST_F(SceneFileWriteTest, CanonicalTextOmitsDefaultsKeepsShortArraysInlineAndIsStable) {
    // Valid but untidy input: keys out of order, defaults spelled out, a null reference, an empty
    // event, 0.0 for 0, and a short array spread over lines.
    const std::string messy = R"({"objects": [ { "active": true, "name": "Main",
        "transform": { "scale": [1, 1, 1], "rotation": 0, "position": [0.0, 5, 0] },
        "components": [ { "counter": 0, "type": "Recorder", "enabled": true, "tag": "main", "target": null,
                          "onPoke": [] } ],
        "children": [ { "name": "Off", "active": false,
                        "components": [ {"type": "Kinds", "steps": [1, 2, 3, 4, 5], "size": [
                            3,
                            4
                          ], "tint": [1, 1, 1, 1], "label": ""} ] } ] } ]})";
    // The rules to read from this text: keys come in a fixed order, defaults vanish along with
    // containers that end up empty, and small objects and arrays stay on one line. [0, 5, 0] fits
    // that, while the five steps get a line each. In the transform only the position remains,
    // because rotation 0 and scale 1 are defaults. The text ends with a newline.
    const std::string expected = R"({
  "objects": [
    {
      "name": "Main",
      "transform": {
        "position": [0, 5, 0]
      },
      "components": [
        {"type": "Recorder", "tag": "main"}
      ],
      "children": [
        {
          "name": "Off",
          "active": false,
          "components": [
            {
              "type": "Kinds",
              "size": [3, 4],
              "steps": [
                1,
                2,
                3,
                4,
                5
              ]
            }
          ]
        }
      ]
    }
  ]
}
)";
    EXPECT_EQ(canonical("messy.scene.json", messy), expected);
    // Canonical text is a fixed point: putting it through again must not change a byte, or saving
    // an untouched file would alter it.
    EXPECT_EQ(canonical("clean.scene.json", expected), expected);
}

// Holds the three ways to point at an object: down from the holder ("./Label"), up and across
// ("../Label"), and from the top of the prefab file ("Card/Label"). All of them must stay inside
// the instance, also when the instance is given another name than Card.
const char* kCard = R"({"objects": [ {"name": "Card", "components": [ {"type": "Recorder", "tag": "card",
    "target": {"ref": "./Label"}} ],
  "children": [
    {"name": "Label", "components": [ {"type": "Recorder", "tag": "label"} ]},
    {"name": "Button", "components": [ {"type": "Recorder", "tag": "button", "peer": {"ref": "../Label"},
      "onPoke": [ {"target": "Card/Label", "method": "Recorder.bump"} ]} ]} ]} ]})";

TEST_F(SceneFileWriteTest, PrefabInstancesTakeOverridesResolveInsideThemselvesAndSaveAsInstances) {
    put("parts/Card.prefab.json", kCard);
    // Written in canonical form already, so that the saved text can be compared with it directly.
    // The keys under "overrides" are paths inside the prefab, with "." for its root. They use the
    // prefab's own names: "Button" stays the key although this override renames the object to Go.
    // The second instance has no name of its own and is therefore found as Card.
    const std::string main = R"({
  "objects": [
    {
      "name": "Main",
      "components": [
        {
          "type": "Recorder",
          "tag": "main",
          "target": {"ref": "Canvas/Left/Label"}
        }
      ]
    },
    {
      "name": "Canvas",
      "children": [
        {
          "prefab": "parts/Card.prefab.json",
          "name": "Left",
          "overrides": {
            ".": {
              "transform": {
                "position": [-170, 0, 0]
              }
            },
            "Label": {
              "active": false,
              "components": {
                "Recorder": {"tag": "left"}
              }
            },
            "Button": {
              "name": "Go",
              "components": {
                "Recorder": {
                  "target": {"ref": "Main"},
                  "onPoke": [
                    {"target": "../Label", "method": "Recorder.bump"},
                    {"target": "..", "method": "Recorder.bump"}
                  ]
                }
              }
            }
          }
        },
        {"prefab": "parts/Card.prefab.json", "active": false}
      ]
    }
  ]
}
)";
    put("Main.scene.json", main);
    eng::SceneFile::load(scene, dir.path() / "Main.scene.json");
    // Both instances come from one prefab file; the checks look at each of them so that an
    // override leaking from the left into the right would be seen.
    eng::GameObject* left = scene.find("Canvas/Left");
    eng::GameObject* right = scene.find("Canvas/Card");
    ASSERT_TRUE(left && right);
    EXPECT_FLOAT_EQ(left->transform.localPosition.x, -170);
    EXPECT_FALSE(right->activeSelf());
    auto* leftLabel = scene.find("Canvas/Left/Label")->getComponent<Recorder>();
    auto* rightLabel = scene.find("Canvas/Card/Label")->getComponent<Recorder>();
    EXPECT_EQ(leftLabel->tag, "left");
    EXPECT_FALSE(leftLabel->gameObject()->activeSelf());
    // The left override set this tag to "left". The right instance still has the prefab's value.
    EXPECT_EQ(rightLabel->tag, "label");
    // Each instance's own references point inside it.
    EXPECT_EQ(right->getComponent<Recorder>()->target.get(), rightLabel->gameObject());
    auto* go = scene.find("Canvas/Left/Go")->getComponent<Recorder>();
    // This reference was not overridden. It comes from the prefab and is resolved within the left
    // instance.
    EXPECT_EQ(go->peer.get(), leftLabel);
    // A path in an override counts from the top of the file that contains the override, so "Main"
    // is the scene's object and is not searched for inside the card.
    EXPECT_EQ(go->target.get(), scene.find("Main"));
    // An overridden event replaces the prefab's list and does not add to it: two bindings, not one
    // plus two.
    ASSERT_EQ(go->onPoke.bindings().size(), 2u);
    EXPECT_EQ(go->onPoke.bindings()[0].target.get(), leftLabel);
    // ".." leads from Go to the instance's root, and the binding then picks the Recorder there
    // because its method names that type.
    EXPECT_EQ(go->onPoke.bindings()[1].target.get(), left->getComponent<Recorder>());
    // A reference from outside may reach into an instance, using the instance's name in the scene:
    // Canvas/Left/Label.
    EXPECT_EQ(scene.find("Main")->getComponent<Recorder>()->target.get(), leftLabel->gameObject());
    // Saved: instances with their overrides, references as written.
    EXPECT_EQ(eng::SceneFile::canonicalText(dir.path() / "Main.scene.json"), main);

    // An override equal to the prefab's value is no override.
    const std::string redundant = R"({"objects": [ {"prefab": "parts/Card.prefab.json", "overrides": {
        "Label": {"components": {"Recorder": {"tag": "label"}}}, ".": {"transform": {"scale": [1, 1, 1]}}} } ]})";
    EXPECT_EQ(canonical("Redundant.scene.json", redundant),
              "{\n  \"objects\": [\n    {\"prefab\": \"parts/Card.prefab.json\"}\n  ]\n}\n");
}

TEST_F(SceneFileWriteTest, NestedPrefabsAreOverriddenByPathsThroughThem) {
    put("parts/Card.prefab.json", kCard);
    // "Card.prefab.json" is given without its folder because a prefab path counts from the file
    // that names it, and both lie in parts. The row itself overrides the right card's label, which
    // makes a second layer below the scene's overrides.
    put("parts/Row.prefab.json", R"({"objects": [ {"name": "Row", "children": [
        {"prefab": "Card.prefab.json", "name": "LeftItem"},
        {"prefab": "Card.prefab.json", "name": "RightItem",
         "overrides": {"Label": {"components": {"Recorder": {"tag": "right"}}}}} ]} ]})");
    // The key "LeftItem/Label" passes through the row into the card nested within it. The scene
    // needs no entry for the card itself.
    const std::string main = R"({
  "objects": [
    {
      "prefab": "parts/Row.prefab.json",
      "overrides": {
        "LeftItem/Label": {
          "components": {
            "Recorder": {"tag": "outer"}
          }
        }
      }
    }
  ]
}
)";
    put("Main.scene.json", main);
    eng::SceneFile::load(scene, dir.path() / "Main.scene.json");
    // The tag passes through two files here: "label" from the card, then "outer" from the scene.
    // On the right the row's own "right" stands, because the scene does not touch it.
    EXPECT_EQ(scene.find("Row/LeftItem/Label")->getComponent<Recorder>()->tag, "outer");
    EXPECT_EQ(scene.find("Row/RightItem/Label")->getComponent<Recorder>()->tag, "right");
    // The card's "./Label" still finds its own label when the card sits two prefabs deep.
    EXPECT_EQ(scene.find("Row/RightItem")->getComponent<Recorder>()->target.get(), scene.find("Row/RightItem/Label"));
    EXPECT_EQ(eng::SceneFile::canonicalText(dir.path() / "Main.scene.json"), main);
    // A prefab that contains prefabs is canonicalised like a scene. The helper writes the text
    // over the row file in its own folder, where the relative path to the card still works.
    EXPECT_EQ(eng::SceneFile::canonicalText(dir.path() / "parts/Row.prefab.json"),
              canonical("parts/Row.prefab.json", eng::SceneFile::canonicalText(dir.path() / "parts/Row.prefab.json")));
}

TEST_F(SceneFileWriteTest, PrefabErrorsNameTheFilesAndLeaveNothing) {
    // The scene itself is not part of the loop: it leads into A, A holds B, and B holds A again.
    // Without a check, loading would never end.
    put("Main.scene.json", R"({"objects": [ {"name": "Root", "children": [ {"prefab": "a/A.prefab.json"} ]} ]})");
    put("a/A.prefab.json", R"({"objects": [ {"name": "A", "children": [ {"prefab": "B.prefab.json"} ]} ]})");
    put("a/B.prefab.json", R"({"objects": [ {"name": "B", "children": [ {"prefab": "A.prefab.json"} ]} ]})");
    // The error is placed in B, the file whose reference closes the loop. The chain lists the
    // files from the scene on and ends with the one that occurs twice.
    EXPECT_EQ(loadError("Main.scene.json"),
              (dir.path() / "a/B.prefab.json").string() +
                  ": /objects/0/children/0/prefab: a prefab cycle: Main.scene.json -> a/A.prefab.json -> "
                  "a/B.prefab.json -> a/A.prefab.json");

    put("Bad.scene.json",
        R"({"objects": [ {"prefab": "Card.prefab.json", "overrides": {"Nope": {"active": false}}} ]})");
    put("Card.prefab.json", kCard);
    // The message gives the full path, 'Card/Nope', although the override's key is just "Nope":
    // keys are looked up below the instance's root.
    EXPECT_EQ(loadError("Bad.scene.json"),
              (dir.path() / "Bad.scene.json").string() +
                  ": /objects/0/overrides/Nope: no object at path 'Card/Nope' in this file");
    put("Bad2.scene.json",
        R"({"objects": [ {"prefab": "Card.prefab.json", "overrides": {"Label": {"components": {"Kinds": {}}}}} ]})");
    // An override can change a component the object has, but cannot add one, even if its type is
    // registered and its body is empty.
    EXPECT_EQ(loadError("Bad2.scene.json"),
              (dir.path() / "Bad2.scene.json").string() +
                  ": /objects/0/overrides/Label/components/Kinds: the object has no component 'Kinds'");
    put("Bad3.scene.json", R"({"objects": [ {"prefab": "Missing.prefab.json"} ]})");
    // The missing prefab is named as the file at fault, and there is no JSON pointer because there
    // was no text to point into.
    EXPECT_EQ(loadError("Bad3.scene.json"), (dir.path() / "Missing.prefab.json").string() + ": cannot be opened");
    // Checked once for the four failed loads together, since they used the same scene.
    EXPECT_EQ(scene.objectCount(), 0u);
    EXPECT_TRUE(lifecycleLog().empty());
}

TEST_F(SceneFileWriteTest, RelativeReferencesResolveFromTheHolderAndMayNotLeaveTheFile) {
    // The holder is Canvas/Popup/Yes.
    auto file = [](const std::string& ref) {
        return R"({"objects": [ {"name": "Main"}, {"name": "Canvas", "children": [
            {"name": "Popup", "children": [
              {"name": "Yes", "components": [ {"type": "Recorder", "target": {"ref": ")" +
               ref + R"("}} ], "children": [ {"name": "Inner"} ]},
              {"name": "No", "children": [ {"name": "Text"} ]} ]} ]} ]})";
    };
    // Each ".." climbs one level: from Yes to Popup, then to Canvas. A third step has nowhere to
    // go, so even "../../../Main" fails although Main exists; objects at the top are reached by
    // their plain name. A "." in the middle stays where it is, so "../../Popup/./No" goes up to
    // Canvas and down to No.
    struct Case {
        const char* ref;
        const char* found;  // path from the scene's top, or the error
    } cases[] = {
        {".", "Canvas/Popup/Yes"},
        {"./Inner", "Canvas/Popup/Yes/Inner"},
        {"..", "Canvas/Popup"},
        {"../No", "Canvas/Popup/No"},
        {"../No/Text", "Canvas/Popup/No/Text"},
        {"../../Popup/./No", "Canvas/Popup/No"},
        {"../../..",
         "error: rel.json: /objects/1/children/0/children/0/components/0/target: "
         "the path '../../..' leads above the top of the file"},
        {"../../../Main",
         "error: rel.json: /objects/1/children/0/children/0/components/0/target: "
         "the path '../../../Main' leads above the top of the file"},
        {"./Nope",
         "error: rel.json: /objects/1/children/0/children/0/components/0/target: "
         "no object at path './Nope' in this file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        std::string got;
        try {
            eng::SceneFile::loadText(scene, file(c.ref), "rel.json");
            eng::GameObject* t = scene.find("Canvas/Popup/Yes")->getComponent<Recorder>()->target.get();
            // The object itself is compared and not its name, and "elsewhere" stands for a
            // reference that resolved to the wrong one.
            got = t == scene.find(c.found) ? c.found : "elsewhere";
            // Clears the tree for the next case, which would otherwise find the old objects under
            // the same paths. After an error there is nothing to clear, because a failed load
            // leaves the scene empty.
            scene.clear();
        } catch (const eng::SceneFileError& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, c.found);
        // The error cases have nothing to save, and a wrong target has already failed above.
        if (got == c.found && got.rfind("error", 0) != 0) {
            // Saved as written.
            const json saved = json::parse(canonical("rel.scene.json", file(c.ref)));
            // The path is kept as its author spelled it. "../../Popup/./No" is not shortened to
            // "../No", although both lead to the same object.
            EXPECT_EQ(saved["objects"][1]["children"][0]["children"][0]["components"][0]["target"]["ref"], c.ref);
        }
    }
}

}  // namespace
