// A template whose animation removes its own image groups (VeltoAssetbundleData.removeTexture
// bound as clip events at 0.25, 0.5 and 0.75 s over two groups): nothing happens outside a
// recording; while one runs each call removes the next group, and the call past the last group
// is logged and changes nothing.

#include <filesystem>

#include <gtest/gtest.h>

#include "app/AppComponents.h"
#include "app/AppHarness.h"
#include "app/FetchServerData.h"
#include "editor/VeltoAssetbundleData.h"
#include "engine/Engine.h"
#include "engine/SceneFile.h"

namespace {

const std::filesystem::path file =
    std::filesystem::path(GLIMMORA_TEST_FIXTURES) / "templates/removing_groups.prefab.json";

struct RemovingGroups : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    eng::GameObject* root = nullptr;
    void SetUp() override {
        registerAppComponents();
        eng::EngineOptions o;
        o.paced = false;
        o.frameRate = 16;
        engine = std::make_unique<eng::Engine>(o);
    }
    void TearDown() override { FetchServerData::isStartRecord = false; }
    void place() { root = eng::SceneFile::load(engine->scene(), file).at(0); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->runFrame();
    }
    std::vector<std::string> left() {
        std::vector<std::string> names;
        for (auto& c : root->children()) names.push_back(c->name);
        return names;
    }
};

TEST_F(RemovingGroups, OutsideARecordingNothingIsRemoved) {
    place();
    frames(16);
    EXPECT_EQ(left(), (std::vector<std::string>{"Cake", "CakeShadow", "Candle", "Card"}));
    EXPECT_EQ(root->getComponent<VeltoAssetbundleData>()->counter, 0);
}

TEST_F(RemovingGroups, WhileRecordingEachCallRemovesTheNextGroup) {
    FetchServerData::isStartRecord = true;
    place();
    apptest::LogCapture log;
    frames(5);  // past 0.25 s
    EXPECT_EQ(left(), (std::vector<std::string>{"Candle", "Card"}));
    frames(4);  // past 0.5 s
    EXPECT_EQ(left(), (std::vector<std::string>{"Card"}));
    EXPECT_TRUE(log.lines("removeTexture").empty());
    frames(4);  // past 0.75 s: no group left
    EXPECT_EQ(left(), (std::vector<std::string>{"Card"}));
    EXPECT_EQ(root->getComponent<VeltoAssetbundleData>()->counter, 2);
    const auto lines = log.lines("removeTexture");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("group 2, but it has 2 groups"), std::string::npos) << lines[0];
}

}  // namespace
