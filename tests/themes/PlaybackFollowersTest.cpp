// The effect components of a template, loaded from a template file: particles and animators
// that stand still while the editor's playback stops (FetchServerData::SongPaused) and run
// again when it starts, the animator control that registers itself, particle colours taken from
// a colour reactor, and a line through moving objects.

#include <filesystem>

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "app/FetchServerData.h"
#include "beats/AudioSyncColor.h"
#include "beats/PartileSync.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"
#include "engine/animation/Animator.h"
#include "engine/effects/LineRenderer.h"
#include "engine/effects/ParticleSystem.h"
#include "engine/ui/Image.h"
#include "themes/EnableParticles.h"
#include "themes/OverlayColorSet.h"
#include "themes/ParticleColor.h"
#include "themes/VectorAnimationControl.h"

namespace {

const std::string followers =
    (std::filesystem::path(GLIMMORA_TEST_FIXTURES) / "templates/followers.prefab.json").string();

struct PlacedTemplate : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    eng::GameObject* root = nullptr;
    void SetUp() override {
        registerAppComponents();
        VectorAnimationControl::_instance.reset();
        eng::EngineOptions o;
        o.paced = false;
        o.frameRate = 16;
        engine = std::make_unique<eng::Engine>(o);
        root = place();
    }
    eng::GameObject* place() {
        auto roots = eng::SceneFile::load(engine->scene(), followers);
        frames(2);
        return roots.at(0);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->runFrame();
    }
    template <class T>
    T& get(eng::GameObject* at, const std::string& path = "") {
        eng::GameObject* o = path.empty() ? at : at->find(path);
        if (!o) throw std::runtime_error("no object " + path);
        T* c = o->getComponent<T>();
        if (!c) throw std::runtime_error("no component on " + path);
        return *c;
    }
};

TEST_F(PlacedTemplate, ParticlesAndAnimatorsStandStillWhilePlaybackStops) {
    auto& confetti = get<eng::ParticleSystem>(root, "Confetti");
    auto& own = get<eng::Animator>(root);
    auto& balloon = get<eng::Animator>(root, "Balloon");
    auto& still = get<eng::Animator>(root, "Still");
    ASSERT_TRUE(confetti.isPlaying());
    balloon.setEnabled(false);

    FetchServerData::SongPaused.raise(true);
    EXPECT_TRUE(confetti.isPaused());
    EXPECT_EQ(own.speed, 0);
    EXPECT_EQ(balloon.speed, 0);
    EXPECT_EQ(still.speed, 1);  // its OverlayColorSet lists no animators: it never follows
    const int count = confetti.particleCount();
    frames(5);
    EXPECT_EQ(confetti.particleCount(), count);

    FetchServerData::SongPaused.raise(false);
    EXPECT_TRUE(confetti.isPlaying());
    EXPECT_EQ(own.speed, 1);
    EXPECT_EQ(balloon.speed, 1);
    EXPECT_TRUE(balloon.enabled());

    // Disabled followers do not follow; a destroyed template's followers are gone from the event.
    get<EnableParticles>(root, "Confetti").setEnabled(false);
    get<OverlayColorSet>(root).setEnabled(false);
    FetchServerData::SongPaused.raise(true);
    EXPECT_TRUE(confetti.isPlaying());
    EXPECT_EQ(own.speed, 1);
    engine->scene().destroy(root);
    frames(1);
    EXPECT_EQ(FetchServerData::SongPaused.subscriberCount(), 0u);
}

TEST_F(PlacedTemplate, FirstAnimatorControlRegistersAndDrivesItsAnimators) {
    auto& first = get<VectorAnimationControl>(root);
    EXPECT_EQ(VectorAnimationControl::_instance.get(), &first);  // not the one on "Second"
    auto& balloon = get<eng::Animator>(root, "Balloon");
    balloon.setEnabled(false);
    VectorAnimationControl::_instance->stopAnimation();
    EXPECT_EQ(balloon.speed, 0);
    EXPECT_EQ(get<eng::Animator>(root, "Still").speed, 1);
    VectorAnimationControl::_instance->playAnimation();
    EXPECT_EQ(balloon.speed, 1);
    EXPECT_TRUE(balloon.enabled());

    // A second template placed while the first is registered leaves the first registered; once
    // the first template is gone, the next one placed registers.
    eng::GameObject* next = place();
    EXPECT_EQ(VectorAnimationControl::_instance.get(), &first);
    engine->scene().destroy(root);
    engine->scene().destroy(next);
    frames(1);
    EXPECT_FALSE(VectorAnimationControl::_instance);
    eng::GameObject* third = place();
    EXPECT_EQ(VectorAnimationControl::_instance.get(), &get<VectorAnimationControl>(third));
}

TEST_F(PlacedTemplate, ParticlesTakeTheReactorsColourAndTheLineFollowsItsObjects) {
    auto& confetti = get<eng::ParticleSystem>(root, "Confetti");
    // The reactor eases its image towards its rest colour every frame; the particles show the
    // image's colour of the frame.
    get<eng::Image>(root, "Flash").color = {1, 0.5f, 0, 1};
    frames(3);
    const eng::Color shown = get<eng::Image>(root, "Flash").color;
    std::vector<eng::Particle> live(8);
    const int n = confetti.getParticles(live);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(live[static_cast<std::size_t>(i)].startColor, eng::Color32::from(shown));
    // The system's maximum grows: the buffer follows on the next frame.
    confetti.main.maxParticles = 20;
    frames(1);
    EXPECT_GE(get<ParticleColor>(root, "Confetti").m_Particles.size(), 20u);

    auto& line = get<eng::LineRenderer>(root, "Ribbon");
    ASSERT_EQ(line.positionCount(), 2);
    EXPECT_FLOAT_EQ(line.widthMultiplier, 6);
    root->find("Balloon")->transform.localPosition = {70, -20, 0};
    frames(1);
    const eng::Vec3 p = line.getPosition(0), want = root->find("Balloon")->worldPosition();
    EXPECT_FLOAT_EQ(p.x, want.x);
    EXPECT_FLOAT_EQ(p.y, want.y);
}

// A particle reactor takes its object's particle system and gives the object a follower.
TEST_F(PlacedTemplate, ParticleReactorAddsItsFollower) {
    auto& stars = get<PartileSync>(root, "Stars");
    EXPECT_EQ(stars.ps.get(), &get<eng::ParticleSystem>(root, "Stars"));
    ASSERT_NE(root->find("Stars")->getComponent<EnableParticles>(), nullptr);
    FetchServerData::SongPaused.raise(true);
    EXPECT_TRUE(get<eng::ParticleSystem>(root, "Stars").isPaused());
}

}  // namespace
