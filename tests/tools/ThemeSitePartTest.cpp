// The sample lyrics and magic themes packed from their sources (samples/themes): the three theme
// catalogs name thumbnails and packages that exist, in two categories of each kind; every package
// loads through the engine and holds its object with what the pickers apply (a lyric block with
// its text groups and clips; a magic theme's whole template object); thumbnails are our engine's
// frames, not blank; a second packing of unchanged sources makes nothing again.

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "editor/AddingText.h"
#include "engine/GameObject.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/render/PngFile.h"
#include "engine/ui/Text.h"
#include "themes/LyricalSync.h"
#include "themes/OverlayColorSet.h"
#include "tools/SampleSitePacker.h"
#include "tools/TemplatePreview.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using tooltest::readFile;

// How many distinct colours a picture has (a blank or solid thumbnail has one).
std::size_t coloursOf(const eng::RgbaPicture& picture) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
        colours.insert(picture.pixels[i] << 16 | picture.pixels[i + 1] << 8 | picture.pixels[i + 2]);
    return colours.size();
}

TEST(ThemeSitePartTest, PacksLoadableThemesWithTheirCatalogs) {
    tooltest::ScratchDir dir;
    const fs::path source = fs::path(GLIMMORA_TEST_FIXTURES) / "theme_site.json";
    const fs::path site = dir.path() / "site";
    tools::SampleSitePacker::pack(source, site);

    const json categories = json::parse(readFile(site / "uploads/json/magiccategory.json")).at("MAGIC_CATEGORY");
    const json magic = json::parse(readFile(site / "uploads/json/magiccontents.json")).at("MAGIC_CONTENT");
    const json lyrics = json::parse(readFile(site / "uploads/json/lyricscontents.json")).at("LYRICS_CONTENT");
    ASSERT_EQ(categories.size(), 2u);
    for (auto& c : categories)
        EXPECT_TRUE(fs::exists(site / "images/magic_category" / c.at("image").get<std::string>()));
    EXPECT_GE(magic.size(), 4u);
    EXPECT_GE(lyrics.size(), 4u);
    std::set<std::string> magicCategories, lyricsCategories, crcs;
    for (auto& m : magic) magicCategories.insert(m.at("magic_cat_name").get<std::string>());
    for (auto& l : lyrics) lyricsCategories.insert(l.at("lyrics_cat_name").get<std::string>());
    EXPECT_EQ(magicCategories, (std::set<std::string>{categories[0].at("name").get<std::string>(),
                                                      categories[1].at("name").get<std::string>()}));
    EXPECT_EQ(lyricsCategories.size(), 2u);

    const auto tune = tools::SampleSitePacker::birthdayTune(120, 1);
    struct Kind {
        const json& records;
        std::string folder, thumbKey;
        bool magic;
    };
    std::vector<fs::path> made;
    for (const Kind& kind :
         {Kind{magic, "magic", "magic_thumbnail", true}, Kind{lyrics, "lyrics", "lyrics_thumbnail", false}}) {
        for (auto& record : kind.records) {
            const std::string asset = record.at("android_velto_asset");
            SCOPED_TRACE(asset);
            EXPECT_TRUE(crcs.insert(record.at("android_velto_crc").get<std::string>()).second);
            const fs::path thumb =
                site / ("images/" + kind.folder + "_contents") / record.at(kind.thumbKey).get<std::string>();
            const fs::path package = site / ("uploads/android/" + kind.folder + "_contents") / asset;
            ASSERT_TRUE(fs::exists(thumb));
            ASSERT_TRUE(fs::exists(package));
            made.push_back(thumb);
            made.push_back(package);
            const eng::RgbaPicture picture = eng::PngFile::read(thumb);
            EXPECT_EQ(picture.width, 240);
            EXPECT_EQ(picture.height, 320);
            EXPECT_GT(coloursOf(picture), 50u);

            tools::TemplatePreview preview(package, asset, tune.samples, 44100, tune.lyrics, {90, 160, 30});
            eng::GameObject& object = preview.object();
            EXPECT_EQ(object.name, asset);
            auto* sync = object.getComponent<LyricalSync>();
            ASSERT_TRUE(sync);
            ASSERT_GE(sync->lyricsTxt.size(), 2u);
            for (auto& group : sync->lyricsTxt) {
                ASSERT_FALSE(group.texts.empty());
                for (auto& text : group.texts) EXPECT_TRUE(text);
            }
            ASSERT_TRUE(sync->anim);
            ASSERT_TRUE(sync->anim->controller);
            EXPECT_GE(sync->anim->controller->clips.size(), 2u);
            if (kind.magic) {
                auto* overlay = object.getComponent<OverlayColorSet>();
                ASSERT_TRUE(overlay);
                EXPECT_FALSE(overlay->beatColors.empty());
                auto* nameLabel = object.getComponent<AddingText>();
                ASSERT_TRUE(nameLabel && nameLabel->text);
                EXPECT_GE(object.childCount(), 5u);  // background, frame, decorations, particles, lyrics, name
            }
        }
    }

    // Unchanged sources: nothing is written again.
    auto identities = [&] {
        std::vector<std::pair<std::uintmax_t, fs::file_time_type>> ids;
        for (auto& f : made) {
            struct stat st {};
            EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
            ids.emplace_back(st.st_ino, fs::last_write_time(f));
        }
        return ids;
    };
    const auto first = identities();
    tools::SampleSitePacker::pack(source, site);
    EXPECT_EQ(identities(), first) << "unchanged themes were made again";
}

}  // namespace
