// The components that templates carry, as a template file holds them: every field read from
// the file, written back unchanged, and carried into a copy of the template with its references
// pointing into the copy.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "beats/AudioSpectrum.h"
#include "beats/AudioSyncColor.h"
#include "beats/AudioSyncGray.h"
#include "beats/AudioSyncPosition.h"
#include "beats/AudioSyncScale.h"
#include "beats/AudioSyncShake.h"
#include "beats/PartileSync.h"
#include "editor/AddingText.h"
#include "editor/VeltoAssetbundleData.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "themes/EnableParticles.h"
#include "themes/LineRenderUpdater.h"
#include "themes/LyricalSync.h"
#include "themes/OverlayColorSet.h"
#include "themes/ParticleColor.h"
#include "themes/VectorAnimationControl.h"

namespace {

// All three tests use this one fixture: two load it as a scene and one compares its raw text. An
// edit to it must therefore keep both the values asserted below and the canonical layout.
const std::filesystem::path holders =
    std::filesystem::path(GLIMMORA_TEST_FIXTURES) / "templates/component_holders.scene.json";

// GoogleTest builds a new fixture object for each test, so every test gets its own engine and
// scene and no loaded object carries over.
struct TemplateFile : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    void SetUp() override {
        registerAppComponents();
        eng::EngineOptions o;
        o.paced = false;
        engine = std::make_unique<eng::Engine>(o);
    }
    eng::Scene& scene() { return engine->scene(); }
    // Looks up a component below the given root; an empty path means the root itself. A missing
    // object or component throws with its path, which GoogleTest reports as a failure of that
    // test, so callers can use the reference without a null check.
    template <class T>
    T& get(eng::GameObject& root, const std::string& path) {
        eng::GameObject* o = path.empty() ? &root : root.find(path);
        if (!o) throw std::runtime_error("no object " + path);
        T* c = o->getComponent<T>();
        if (!c) throw std::runtime_error("no component on " + path);
        return *c;
    }
};

TEST_F(TemplateFile, CarriesEveryFieldOfEveryComponent) {
    auto roots = eng::SceneFile::load(scene(), holders);
    // Asserted, not merely expected, because the next line indexes the list; the sizes below guard
    // their indexing in the same way.
    ASSERT_EQ(roots.size(), 1u);
    eng::GameObject& t = *roots[0];

    auto& lyrics = get<LyricalSync>(t, "");
    ASSERT_EQ(lyrics.lyricals.size(), 1u);
    EXPECT_EQ(lyrics.lyricals[0].lyrical, "Happy birthday");
    EXPECT_FLOAT_EQ(lyrics.lyricals[0].lyricalTime, 3.5f);
    ASSERT_EQ(lyrics.lyricsTxt.size(), 2u);
    ASSERT_EQ(lyrics.lyricsTxt[0].texts.size(), 2u);
    // References are compared by address: an equal-looking Text on another object would fail. This
    // is the second entry of the first group.
    EXPECT_EQ(lyrics.lyricsTxt[0].texts[1].get(), &get<eng::Text>(t, "Lyrics/Line0Shadow"));
    EXPECT_EQ(lyrics.textCounter, 1);
    // The root has an Animator too, which the overlay refers to below, so the two checks together
    // tell a child reference from one to the root.
    EXPECT_EQ(lyrics.anim.get(), &get<eng::Animator>(t, "Lyrics"));
    EXPECT_EQ(lyrics.totalTheme, 1);

    auto& overlay = get<OverlayColorSet>(t, "");
    ASSERT_EQ(overlay.beatColors.size(), 2u);
    EXPECT_EQ(overlay.beatColors[1], (eng::Color{0, 0, 1, 1}));
    EXPECT_EQ(overlay.restColor, (eng::Color{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(overlay.animators.at(0).get(), &get<eng::Animator>(t, ""));

    auto& name = get<AddingText>(t, "");
    EXPECT_EQ(name.text.get(), &get<eng::Text>(t, "Name"));
    EXPECT_EQ(name.button.get(), &get<eng::Button>(t, "Name"));

    auto& groups = get<VeltoAssetbundleData>(t, "");
    ASSERT_EQ(groups.selectImgsList.size(), 2u);
    // Photo1 is the second image of group 0 and also the first of group 1, which the copy test
    // checks.
    EXPECT_EQ(groups.selectImgsList[0].selectedImgs.at(1).get(), &get<eng::RawImage>(t, "Photo1"));
    EXPECT_EQ(groups.counter, 1);

    EXPECT_EQ(get<VectorAnimationControl>(t, "").otherAnimator.size(), 2u);

    auto& scale = get<AudioSyncScale>(t, "Photo0");
    EXPECT_FLOAT_EQ(scale.bias, 2);
    EXPECT_FLOAT_EQ(scale.timeStep, 0.2f);
    EXPECT_FLOAT_EQ(scale.timeToBeat, 0.1f);
    EXPECT_FLOAT_EQ(scale.restSmoothTime, 3);
    EXPECT_TRUE(scale.flashing && scale.onlyGray);
    EXPECT_FLOAT_EQ(scale.beatScale.x, 1.2f);
    EXPECT_FLOAT_EQ(scale.restScale.y, 0.9f);
    EXPECT_EQ(scale.grayScaleVal, 1);
    // Here the effect sits on the component's own object; the shake on Photo1 below refers to this
    // same effect from another object.
    EXPECT_EQ(scale._effect.get(), &get<eng::UIEffect>(t, "Photo0"));

    auto& color = get<AudioSyncColor>(t, "Photo0");
    EXPECT_FALSE(color.isImage);
    EXPECT_TRUE(color.isText);
    EXPECT_EQ(color.m_txt.get(), &get<eng::Text>(t, "Name"));
    EXPECT_EQ(color.beatColors.size(), 1u);

    EXPECT_FLOAT_EQ(get<AudioSyncPosition>(t, "Photo1").beatScale.y, 10);
    auto& shake = get<AudioSyncShake>(t, "Photo1");
    EXPECT_FLOAT_EQ(shake.magnitude, 4);
    EXPECT_EQ(shake._effectArr.at(1).get(), &get<eng::UIEffect>(t, "Photo0"));
    EXPECT_FLOAT_EQ(get<AudioSyncGray>(t, "Photo1").beatScale, 0.3f);

    auto& speed = get<PartileSync>(t, "Sparkles");
    EXPECT_FLOAT_EQ(speed.beatScale, 3);
    EXPECT_EQ(speed.ps.get(), &get<eng::ParticleSystem>(t, "Sparkles"));
    // The expected target is the AudioSyncColor fetched from Photo0 above, so this reference
    // crosses from one object to another.
    EXPECT_EQ(get<ParticleColor>(t, "Sparkles").SyncColor.get(), &color);
    EXPECT_EQ(get<EnableParticles>(t, "Sparkles").ps.get(), &get<eng::ParticleSystem>(t, "Sparkles"));

    auto& line = get<LineRenderUpdater>(t, "Line");
    EXPECT_FLOAT_EQ(line.width, 3);
    EXPECT_EQ(line.linePos.size(), 2u);
    EXPECT_NE(t.find("Probe")->getComponent<AudioSpectrum>(), nullptr);
}

// The file is in canonical form, so writing it back gives the same text: every field is written
// as it was read.
TEST_F(TemplateFile, WritesEveryFieldBackAsRead) {
    std::ifstream in(holders);
    std::stringstream text;
    // Takes the whole file as it stands, so whitespace and key order count in the comparison as
    // well as values.
    text << in.rdbuf();
    EXPECT_EQ(eng::SceneFile::canonicalText(holders), text.str());
}

// A placed template is a copy of the loaded one: references inside lists of groups point into
// the copy, not at the original.
TEST_F(TemplateFile, CopyPointsIntoItself) {
    auto roots = eng::SceneFile::load(scene(), holders);
    eng::GameObject& copy = *scene().instantiate(*roots[0]);
    // If the copy were the original itself, the reference checks below would pass without proving
    // anything, so the test stops here.
    ASSERT_NE(&copy, roots[0]);
    auto& lyrics = get<LyricalSync>(copy, "");
    // The original still exists with the same paths. The lookup starts at the copy's root, so a
    // reference left pointing at the original's Line0 has a different address and fails.
    EXPECT_EQ(lyrics.lyricsTxt.at(0).texts.at(0).get(), &get<eng::Text>(copy, "Lyrics/Line0"));
    auto& groups = get<VeltoAssetbundleData>(copy, "");
    EXPECT_EQ(groups.selectImgsList.at(1).selectedImgs.at(0).get(), &get<eng::RawImage>(copy, "Photo1"));
}

}  // namespace
