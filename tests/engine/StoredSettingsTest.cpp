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
    EXPECT_EQ(eng::StoredSettings::GetString("EnterName", "Name"), "Name");
    eng::StoredSettings::SetString("EnterName", "Ada");
    eng::StoredSettings::SetInt("IsFirstTimeVideo", 1);
    eng::StoredSettings::SetFloat("volume", 0.5f);
    eng::StoredSettings::open(file);
    EXPECT_EQ(eng::StoredSettings::GetString("EnterName"), "Ada");
    EXPECT_EQ(eng::StoredSettings::GetInt("IsFirstTimeVideo"), 1);
    EXPECT_FLOAT_EQ(eng::StoredSettings::GetFloat("volume"), 0.5f);
    // Another kind under the same key reads as the default; keys are case-sensitive.
    EXPECT_EQ(eng::StoredSettings::GetInt("EnterName", -1), -1);
    EXPECT_FALSE(eng::StoredSettings::HasKey("entername"));
    eng::StoredSettings::DeleteKey("EnterName");
    eng::StoredSettings::open(file);
    EXPECT_FALSE(eng::StoredSettings::HasKey("EnterName"));
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(StoredSettingsTest, DamagedFileReadsAsEmptyAndIsReplacedOnTheNextChange) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{ not json";
    eng::StoredSettings::open(file);
    EXPECT_FALSE(eng::StoredSettings::HasKey("EnterName"));
    eng::StoredSettings::SetString("EnterName", "Name");
    eng::StoredSettings::open(file);
    EXPECT_EQ(eng::StoredSettings::GetString("EnterName"), "Name");
}

}  // namespace
