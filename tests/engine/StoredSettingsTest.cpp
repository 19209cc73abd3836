// Stored settings: kinds, defaults, persistence across opens, and a damaged file.

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "engine/EngineTestSupport.h"
#include "engine/StoredSettings.h"

namespace {

// Each test's engine holds the store it opens.
struct StoredSettingsTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = testsupport::makeEngine();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("stored-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::path file = dir / "sub" / "stored_settings.json";
    ~StoredSettingsTest() override { std::filesystem::remove_all(dir); }
};

TEST_F(StoredSettingsTest, KeepsEachKindAndSurvivesReopening) {
    eng::StoredSettings::open(file);
    EXPECT_EQ(eng::StoredSettings::getString("EnterName", "Name"), "Name");
    eng::StoredSettings::setString("EnterName", "Ada");
    eng::StoredSettings::setInt("IsFirstTimeVideo", 1);
    eng::StoredSettings::setFloat("volume", 0.5f);
    eng::StoredSettings::open(file);
    EXPECT_EQ(eng::StoredSettings::getString("EnterName"), "Ada");
    EXPECT_EQ(eng::StoredSettings::getInt("IsFirstTimeVideo"), 1);
    EXPECT_FLOAT_EQ(eng::StoredSettings::getFloat("volume"), 0.5f);
    // Another kind under the same key reads as the default; keys are case-sensitive.
    EXPECT_EQ(eng::StoredSettings::getInt("EnterName", -1), -1);
    EXPECT_FALSE(eng::StoredSettings::hasKey("entername"));
    eng::StoredSettings::deleteKey("EnterName");
    eng::StoredSettings::open(file);
    EXPECT_FALSE(eng::StoredSettings::hasKey("EnterName"));
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(StoredSettingsTest, DamagedFileReadsAsEmptyAndIsReplacedOnTheNextChange) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{ not json";
    eng::StoredSettings::open(file);
    EXPECT_FALSE(eng::StoredSettings::hasKey("EnterName"));
    eng::StoredSettings::setString("EnterName", "Name");
    eng::StoredSettings::open(file);
    EXPECT_EQ(eng::StoredSettings::getString("EnterName"), "Name");
}

}  // namespace
