// A package shipped among the app's read-only resources, placed by OhterPackageAsset from a scene
// file with no network: its object under the given area, and nothing for a package that is
// missing or holds no object of its name.

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/AppComponents.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/ui/Image.h"
#include "packages/PackageTestSupport.h"
#include "themes/OhterPackageAsset.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A package whose one object is named `object`: a red square.
packagetest::Files bundled(const std::string& object) {
    // nlohmann reads a brace list as an object when each element is a pair that starts with a
    // string, so lists are spelled out with json::array to stay arrays whatever they hold.
    json root{{"name", object},
              {"components", json::array({json{{"type", "RectTransform"}, {"sizeDelta", json::array({50, 50})}},
                                          json{{"type", "Image"}, {"color", json::array({1, 0, 0, 1})}}})}};
    json manifest{{"format", 1}, {"name", object}};
    // The path given here must equal the key of the zip entry returned below, since the manifest
    // is what ties an object's name to its file.
    manifest["objects"][object] = "objects/o.json";
    return {{"manifest.json", manifest.dump()}, {"objects/o.json", json{{"objects", json::array({root})}}.dump()}};
}

TEST(OhterPackageAsset, PlacesTheBundledObjectUnderItsArea) {
    registerAppComponents();
    tooltest::ScratchDir resources;
    fs::create_directories(resources.path() / "packages");
    packagetest::writeZip(resources.path() / "packages/sparkle.velto3d", bundled("sparkle"));
    // A well-formed package whose file name and object name differ: "hollow" is found as a file,
    // but its manifest lists only "other". "absent" below has no file at all.
    packagetest::writeZip(resources.path() / "packages/hollow.velto3d", bundled("other"));
    struct Case {
        const char* uri;
        bool placed;
    };
    for (const Case c : {Case{"sparkle", true}, Case{"hollow", false}, Case{"absent", false}}) {
        SCOPED_TRACE(c.uri);
        eng::EngineOptions o;
        o.paced = false;
        o.resourcesDir = resources.path();
        // A new engine and scene for each case, so the square placed for "sparkle" cannot be
        // counted under the area of the next one.
        eng::Engine engine(o);
        // Area and Bundle are siblings under the canvas, hence the reference "../Area" from
        // Bundle.
        const json scene{
            {"objects",
             json::array(
                 {json{{"name", "Canvas"},
                       {"components", json::array({json{{"type", "RectTransform"}}, json{{"type", "Canvas"}}})},
                       {"children",
                        json::array(
                            {json{{"name", "Area"}, {"components", json::array({json{{"type", "RectTransform"}}})}},
                             json{{"name", "Bundle"},
                                  {"components", json::array({json{{"type", "OhterPackageAsset"},
                                                                   {"mUri", c.uri},
                                                                   {"themeArea", json{{"ref", "../Area"}}}}})}}})}}})}};
        eng::SceneFile::loadText(engine.scene(), scene.dump(), "bundle test");
        auto* bundle = engine.scene().find("Canvas/Bundle")->getComponent<OhterPackageAsset>();
        // The limit counts frames, not seconds, and only keeps a load that never ends from hanging
        // the test. The two cases that place nothing must reach isDone() as well.
        for (int i = 0; i < 100000 && !bundle->isDone(); ++i) engine.runFrame();
        ASSERT_TRUE(bundle->isDone());
        auto* area = engine.scene().find("Canvas/Area");
        ASSERT_NE(area, nullptr);
        // Asserted rather than expected, so that child(0) is not read from an empty area.
        ASSERT_EQ(area->childCount(), c.placed ? 1u : 0u);
        if (c.placed) {
            EXPECT_EQ(area->child(0)->name, c.uri);
            EXPECT_EQ(area->child(0)->getComponent<eng::Image>()->color.r, 1.0f);
        }
    }
}

}  // namespace
