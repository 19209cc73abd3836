// The demo's music library as the packer makes it from samples/content/music.json: at least eight
// tracks in three categories, catalogs that decipher with the app's own passwords, and every
// track a package that the app's own check accepts (manifest, lyrics with rising times, an MP3
// that decodes), its last lyric line ending within its tune.

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "engine/JsonReader.h"
#include "music/MusicPackage.h"
#include "platform/AudioDecoder.h"
#include "platform/ZipExtractor.h"
#include "tools/SampleMusicPacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using tooltest::readFile;

TEST(SampleMusicPackerTest, EveryTrackOfTheDemoLibraryIsAUsablePackageTimedToItsTune) {
    tooltest::ScratchDir site, device;
    tools::SampleMusicPacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "../../samples/content/music.json", site.path());
    const ConstSettings keys;
    const json categories = eng::parseJsonLimited(readFile(site.path() / "uploads/json/musiccategory.json"));
    ASSERT_EQ(categories.at("MUSIC_CATEGORY").size(), 3u);
    for (const json& c : categories.at("MUSIC_CATEGORY"))
        EXPECT_TRUE(fs::exists(site.path() / "images/music_category" / c.at("image").get<std::string>()));

    const json content = eng::parseJsonLimited(CryptoHelper::encryptName(
        readFile(site.path() / "uploads/json/musiccontents.json"), keys.homeContent_json_DecriptPass));
    const json& tracks = content.at("MUSIC_CONTENT");
    EXPECT_GE(tracks.size(), 8u);
    std::map<std::string, int> perCategory;
    const MusicPackage::Keys packageKeys{keys.video_data_allJson, keys.test_pass, keys.lyricsText_json_DecriptPass};
    for (const json& t : tracks) {
        const auto field = [&](const char* key) { return CryptoHelper::encryptName(t.at(key), keys.test_pass); };
        SCOPED_TRACE(field("name"));
        ++perCategory[field("category")];
        const std::string zip = field("zip");
        const fs::path folder = device.path() / zip.substr(0, zip.size() - 4);
        fs::create_directories(folder);
        platform::ZipExtractor::extract(site.path() / "uploads/music/music_contents" / zip, folder);
        EXPECT_NO_THROW(MusicPackage::check(folder.string(), packageKeys));
        const auto package = MusicPackage::read(folder.string(), packageKeys);
        ASSERT_TRUE(package);
        const json lyrics =
            json::parse(CryptoHelper::encryptName(readFile(package->lyricsPath), keys.lyricsText_json_DecriptPass));
        const json& lines = lyrics.at("_LyricalContent").at(0).at("English");
        ASSERT_FALSE(lines.empty());
        const double lastEnds = std::stod(lines.back().at("LyricsTime").get<std::string>());
        const auto audio = platform::decodeAudioFile(package->audioPath, 44100, 2);
        const double seconds = static_cast<double>(audio.frames()) / 44100;
        EXPECT_LE(lastEnds, seconds);
        EXPECT_GT(lastEnds, seconds - 2);  // the lines run to the end of the tune
    }
    EXPECT_EQ(perCategory.size(), 3u);
    for (const auto& [category, count] : perCategory) EXPECT_GE(count, 2) << category;
}

}  // namespace
