// Every sample template (samples/templates): its asset package built from its sources, loaded
// through the engine, its object instantiated over the sample photo and played with music;
// frames at several times differ from each other (the animation runs) and match their goldens
// (tests/fixtures/golden/templates; GLIMMORA_UPDATE_GOLDENS=1 writes them). Its root carries
// what the editor looks for, and its template clip is not the music's length, so the editor's
// timing stretches it to the music.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "editor/AddingText.h"
#include "editor/VeltoAssetbundleData.h"
#include "engine/GameObject.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/render/PngFile.h"
#include "themes/LyricalSync.h"
#include "themes/OverlayColorSet.h"
#include "tools/SampleSitePacker.h"
#include "tools/TemplatePackageBuilder.h"
#include "tools/TemplatePreview.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path templatesFolder() { return fs::path(GLIMMORA_TEST_FIXTURES) / "../../samples/templates"; }

std::vector<std::string> sampleTemplates() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(templatesFolder()))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The share of pixels that differ by more than `tolerance` in some channel.
double shareDiffering(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance) {
    std::size_t off = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        bool same = true;
        for (std::size_t c = 0; c < 4; ++c) same = same && std::abs(int(a[i + c]) - int(b[i + c])) <= tolerance;
        off += same ? 0 : 1;
    }
    return static_cast<double>(off) / static_cast<double>(a.size() / 4);
}

// A pixel matches within 12 per channel; 99 % of pixels must match (font rasterising and
// filtering may differ a little between machines).
void compareWithGolden(const platform::Image& frame, const std::string& name) {
    const fs::path golden = fs::path(GLIMMORA_TEST_FIXTURES) / "golden/templates" / (name + ".png");
    if (std::getenv("GLIMMORA_UPDATE_GOLDENS")) {
        fs::create_directories(golden.parent_path());
        eng::PngFile::write(golden, frame.width, frame.height, frame.rgba);
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with GLIMMORA_UPDATE_GOLDENS=1";
    const eng::RgbaPicture want = eng::PngFile::read(golden);
    ASSERT_EQ(want.width, frame.width);
    ASSERT_EQ(want.height, frame.height);
    const double share = shareDiffering(frame.rgba, want.pixels, 12);
    if (share > 0.01) {
        const fs::path actual = fs::temp_directory_path() / (name + ".actual.png");
        eng::PngFile::write(actual, frame.width, frame.height, frame.rgba);
        ADD_FAILURE() << name << ": " << share * 100 << " % of pixels differ; this frame is in " << actual;
    }
}

TEST(SampleTemplatesTest, AtLeastSixTemplatesHaveSources) { EXPECT_GE(sampleTemplates().size(), 6u); }

class SampleTemplateTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleTemplateTest, PlaysItsAnimationAndMatchesItsGoldens) {
    const std::string name = GetParam();
    tooltest::ScratchDir dir;
    const fs::path package = dir.path() / name;
    tools::TemplatePackageBuilder::write(templatesFolder() / name, name, package);
    const auto tune = tools::SampleSitePacker::birthdayTune(120, 1);
    tools::TemplatePreview preview(package, name, tune.samples, 44100, tune.lyrics, {180, 320, 30});
    eng::GameObject& object = preview.object();
    auto* animator = object.getComponent<eng::Animator>();
    ASSERT_TRUE(animator && animator->controller && !animator->controller->clips.empty());
    const auto& clip = *animator->controller->clips.front();
    const double music = tune.seconds();
    EXPECT_GT(std::abs(clip.length - music), 1.0);
    EXPECT_NEAR(animator->speed, clip.length / music, 1e-3);  // timed to the music
    auto* lyrics = object.getComponent<LyricalSync>();
    ASSERT_TRUE(lyrics);
    EXPECT_GE(lyrics->lyricsTxt.size(), 2u);
    EXPECT_TRUE(lyrics->anim);
    EXPECT_EQ(lyrics->totalTheme, static_cast<int>(tune.lyrics.size()));
    auto* overlay = object.getComponent<OverlayColorSet>();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->beatColors.empty());
    auto* nameLabel = object.getComponent<AddingText>();
    ASSERT_TRUE(nameLabel && nameLabel->text);
    auto* groups = object.getComponent<VeltoAssetbundleData>();
    ASSERT_TRUE(groups);
    // One removal call a group, within the clip.
    const auto removals = std::count_if(clip.events.begin(), clip.events.end(), [](const eng::AnimationEvent& e) {
        return e.method == "VeltoAssetbundleData.removeTexture";
    });
    EXPECT_EQ(removals, static_cast<long>(groups->selectImgsList.size()));
    for (auto& group : groups->selectImgsList) EXPECT_FALSE(group.selectedImgs.empty());

    std::vector<platform::Image> frames;
    for (double at : {0.5, 2.0, 4.0}) {
        frames.push_back(preview.frameAt(at));
        char label[64];
        std::snprintf(label, sizeof label, "%s_at_%.1f", name.c_str(), at);
        compareWithGolden(frames.back(), label);
    }
    // Each frame differs from the one before: the template moves.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(shareDiffering(frames[i - 1].rgba, frames[i].rgba, 12), 0.005) << "frames " << i - 1 << " and " << i;
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTemplateTest, ::testing::ValuesIn(sampleTemplates()),
                         [](const auto& info) { return info.param; });

}  // namespace
