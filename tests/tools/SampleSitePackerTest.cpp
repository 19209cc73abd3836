// A content site built by the packer from a small source (tests/fixtures/small_site.json: one
// category, two templates of one name, one short tune): catalogs that decipher with the app's own
// passwords, packages whose manifest names files inside them, lyrics timed to the tune. The demo's
// whole sample site (samples/content) is only read here, for what the home screen needs of it.

#include <gtest/gtest.h>

#include <zip.h>

#include <chrono>
#include <optional>
#include <thread>
#include <set>

#include <nlohmann/json.hpp>

#include "content/Const.h"
#include "tools/CategoryIcons.h"
#include "content/CryptoHelper.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/AssetPackageRequest.h"
#include "platform/ZipExtractor.h"
#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using tooltest::readFile;

// Templates per category, names with brackets, and names given to more than one template, in a
// list of template records (source or catalog) whose fields `field` reads.
struct TemplateCounts {
    // Only categories that have a template get an entry, so at() throws for one with none and the
    // test fails.
    std::map<std::string, int> perCategory;
    int bracketed = 0;
    bool aNameTwice = false;
};
// Field turns a JSON value into plain text. The source holds plain strings and the catalog
// enciphered ones, so passing the reader in lets both be counted by the same code.
template <class Field>
TemplateCounts countTemplates(const json& records, Field field) {
    TemplateCounts counts;
    std::map<std::string, int> names;
    for (auto& r : records) {
        const std::string name = field(r.at("name"));
        ++counts.perCategory[field(r.at("category"))];
        if (name.find('[') != std::string::npos) ++counts.bracketed;
        // Set at the second use of a name and never cleared, so further uses change nothing.
        if (++names[name] == 2) counts.aNameTwice = true;
    }
    return counts;
}

TEST(SampleSitePackerTest, TheDemoSiteFillsTheHomeScreen) {
    const json source = json::parse(readFile(fs::path(GLIMMORA_TEST_FIXTURES) / "../../samples/content/site.json"));
    ASSERT_EQ(source.at("categories").at(0).at("name"), "Birthday");
    const TemplateCounts counts =
        countTemplates(source.at("templates"), [](const json& v) { return v.get<std::string>(); });
    EXPECT_GE(counts.perCategory.at("Birthday"), 12);
    EXPECT_GE(counts.bracketed, 2);
    EXPECT_TRUE(counts.aNameTwice);
}

TEST(SampleSitePackerTest, BuildsASiteTheAppCanRead) {
    tooltest::ScratchDir dir;
    const fs::path site = dir.path() / "site";
    tools::SampleSitePacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "small_site.json", site);
    const ConstSettings keys;
    // Despite its name, encryptName gives back plain text here: the catalog fields are enciphered,
    // and the names and file names below are used after this call.
    const auto field = [&](const json& v) { return CryptoHelper::encryptName(v.get<std::string>(), keys.test_pass); };

    const json categories = json::parse(readFile(site / "uploads/json/homecategory.json"));
    ASSERT_EQ(categories.at("HOME_CATEGORY").at(0).at("name"), "Birthday");
    for (auto& c : categories["HOME_CATEGORY"])
        EXPECT_TRUE(fs::exists(site / "images/thumbs/home_category_thumb" / c.at("image").get<std::string>()));

    // Two layers: the whole file is deciphered with one password, then its fields one by one with
    // test_pass through field. The category catalog above is plain JSON and needs neither.
    const json home = json::parse(CryptoHelper::encryptName(readFile(site / "uploads/json/homecontents.json"),
                                                            keys.homeContent_json_DecriptPass));
    for (auto& r : home.at("HOME_CONTENT")) {
        const std::string name = field(r.at("name")), asset = field(r.at("android_asset"));
        EXPECT_TRUE(fs::exists(site / "images/home_contents" / field(r.at("image")))) << name;
        EXPECT_TRUE(fs::exists(site / "uploads/previewvideo/home_contents" / asset)) << name;
        EXPECT_TRUE(fs::exists(site / "uploads/android/magic_contents" / asset)) << name;
        EXPECT_FALSE(field(r.at("android_crc")).empty());
        ASSERT_TRUE(fs::exists(site / "uploads/music/music_contents" / field(r.at("audio")))) << name;
    }
    // On the device previews and installed templates share one folder: no package unpacks into a
    // folder named like a preview (installing it would delete the preview).
    std::set<std::string> previews;
    for (auto& r : home.at("HOME_CONTENT")) previews.insert(field(r.at("android_asset")));
    for (auto& r : home.at("HOME_CONTENT")) {
        std::string folder = field(r.at("audio"));
        // Takes out every ".zip", not just the last: cake.zip.zip becomes cake.zip, then cake.
        // After a single removal the name would not equal the preview cake, and the clash would go
        // unnoticed.
        for (std::size_t at; (at = folder.find(".zip")) != std::string::npos;) folder.erase(at, 4);
        EXPECT_FALSE(previews.count(folder)) << folder;
    }
    // Each asset package loads in the engine and holds the template object its name promises.
    {
        eng::EngineOptions o;
        o.paced = false;
        eng::Engine engine(o);
        for (auto& r : home.at("HOME_CONTENT")) {
            const std::string asset = field(r.at("android_asset"));
            auto request = eng::AssetPackage::loadFromFile(site / "uploads/android/magic_contents" / asset);
            // The loop below has to drive the engine while a worker reads the package. The limit
            // is set anew for each package; if it runs out, the check on package() fails with a
            // message and the test does not hang.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a safety bound
            while (!request->isDone() && std::chrono::steady_clock::now() < giveUp) {
                engine.runFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the worker reads the package
            }
            ASSERT_TRUE(request->package()) << asset << ": " << request->error();
            auto object = request->package()->loadObject(asset);
            ASSERT_TRUE(object->object()) << asset << ": " << object->error();
            EXPECT_EQ(object->object()->name, asset);
            request->package()->unload(false);
        }
    }
    // Every template of the source, names kept as written (brackets, one name twice).
    const TemplateCounts counts = countTemplates(home.at("HOME_CONTENT"), field);
    // The counts are exact because the source has just two templates, which share one bracketed
    // name. Records are counted, not different names, so bracketed is 2 as well.
    EXPECT_EQ(counts.perCategory.at("Birthday"), 2);
    EXPECT_EQ(counts.bracketed, 2);
    EXPECT_TRUE(counts.aNameTwice);

    // One package, unpacked as the app does: the manifest names its lyrics and its music.
    const auto first = home["HOME_CONTENT"][0];
    const fs::path folder = dir.path() / "installed";
    fs::create_directories(folder);
    platform::ZipExtractor::extract(site / "uploads/music/music_contents" / field(first.at("audio")), folder);
    // The manifest is plain JSON, but the file names in it are enciphered like catalog fields. The
    // lyrics file is enciphered as a whole, with a password of its own.
    const json manifest = json::parse(readFile(folder / "system_log.json")).at("MUSIC_CONTENT").at(0);
    const fs::path lyricsFile = folder / field(manifest.at("music_json_file"));
    const fs::path mp3 = folder / field(manifest.at("music_mp3_file"));
    const json lyrics = json::parse(CryptoHelper::encryptName(readFile(lyricsFile), keys.lyricsText_json_DecriptPass));
    const auto& lines = lyrics.at("_LyricalContent").at(0).at("English");
    ASSERT_GE(lines.size(), 4u);
    // Starting at 0 with a strict comparison means that the first line also needs a time above
    // zero and that equal times fail. After the loop this holds the last line's time, which is
    // then compared with the length of the tune.
    double previous = 0;
    for (auto& l : lines) {
        const double t = std::stod(l.at("LyricsTime").get<std::string>());
        EXPECT_GT(t, previous);
        previous = t;
    }
    // env looks ffprobe up in the PATH. If it is not installed the status is non-zero, and the
    // test stops before stod meets an empty output. The options leave just the duration in
    // seconds.
    auto probe = tooltest::runTool({"/usr/bin/env", "ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                    "default=nw=1:nk=1", mp3.string()},
                                   "");
    ASSERT_EQ(probe.status, 0);
    EXPECT_NEAR(std::stod(probe.out), previous, 1.5);  // the song lasts about as long as its lyrics
}

TEST(SampleSitePackerTest, TheBirthdayTuneKeepsItsLinesOnTheBeat) {
    // 100 beats a minute give 60 / 100 = 0.6 s a beat. The 2 asks for two rounds of four lines,
    // hence eight.
    const auto tune = tools::SampleSitePacker::birthdayTune(100, 2);
    ASSERT_EQ(tune.lyrics.size(), 8u);
    // Lines of 6, 6, 7 and 7 beats at 0.6 s a beat.
    EXPECT_NEAR(tune.lyrics[0].endsAt, 3.6, 1e-9);
    // 6 + 6 + 7 + 7 = 26 beats, and 26 * 0.6 = 15.6. The second round ends at 52 beats, 31.2 s,
    // and the tune lasts one second longer than that.
    EXPECT_NEAR(tune.lyrics[3].endsAt, 15.6, 1e-9);
    EXPECT_NEAR(tune.lyrics[7].endsAt, 31.2, 1e-9);
    EXPECT_NEAR(tune.seconds(), 32.2, 0.01);
}

TEST(SampleSitePackerTest, NamesThatWouldLeaveTheSiteAreRefusedAndShellSyntaxIsJustAName) {
    tooltest::ScratchDir dir;
    struct Case {
        std::string asset;
        bool refused;
    };
    // The first two names contain a path separator and are refused. The third is merely odd: its
    // quotes and semicolon mean something to a shell but are allowed in a file name. If a shell
    // read it as a command, a file named pwned would appear.
    for (const Case& c : {Case{"../outside", true}, Case{"a/b", true}, Case{"x'; touch pwned; '", false}}) {
        SCOPED_TRACE(c.asset);
        const json source{{"categories", json::array()},
                          {"tunes", json::array({{{"name", "t"}, {"melody", "birthday"}, {"bpm", 100}}})},
                          {"templates", json::array({{{"name", "N"},
                                                      {"category", "Birthday"},
                                                      {"asset", c.asset},
                                                      {"tune", "t"},
                                                      {"thumb", "png"},
                                                      {"color", {1, 2, 3}}}})}};
        tooltest::writeFile(dir.path() / "site.json", source.dump());
        const fs::path site = dir.path() / "site";
        if (c.refused) {
            EXPECT_THROW(tools::SampleSitePacker::pack(dir.path() / "site.json", site), std::runtime_error);
            EXPECT_FALSE(fs::exists(dir.path() / "outside"));
        } else {
            tools::SampleSitePacker::pack(dir.path() / "site.json", site);
            EXPECT_TRUE(fs::exists(site / "uploads/previewvideo/home_contents" / c.asset));
        }
        // A relative path, so this looks in the test's working directory, which a command started
        // from here would inherit; the next line looks beside the site.
        EXPECT_FALSE(fs::exists("pwned"));
        EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    }
}

TEST(SampleSitePackerTest, ASiteWhosePackageWouldUnpackOverAPreviewIsRefusedBeforeAnythingIsWritten) {
    tooltest::ScratchDir dir;
    // Without a package the field is left out altogether, and the packer falls back on its default
    // name, the asset followed by _package.
    const auto record = [](const std::string& name, const std::string& asset, std::optional<std::string> package) {
        json t{{"name", name}, {"category", "Birthday"}, {"asset", asset},
               {"tune", "t"},  {"thumb", "png"},         {"color", {1, 2, 3}}};
        if (package) t["package"] = *package;
        return t;
    };
    struct Case {
        const char* what;
        json templates;
    };
    // The folder a package unpacks into is its name without ".zip", and it must not equal a
    // preview name. cake.zip gives cake, the preview of A; in the fourth case A gets cake_package
    // by default, which is the preview of B.
    const std::vector<Case> cases{
        {"its own preview", json::array({record("A", "cake", "cake.zip")})},
        {"its own preview, \".zip\" twice", json::array({record("A", "cake", "cake.zip.zip")})},
        {"another template's preview",
         json::array({record("A", "cake", std::nullopt), record("B", "pie", "cake.zip")})},
        {"the default name of one is the preview of another",
         json::array({record("A", "cake", std::nullopt), record("B", "cake_package", "pie.zip")})},
        {"a package that is not a zip name", json::array({record("A", "cake", "cake.tar")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json source{{"categories", json::array()},
                          {"tunes", json::array({{{"name", "t"}, {"melody", "birthday"}, {"bpm", 100}}})},
                          {"templates", c.templates}};
        tooltest::writeFile(dir.path() / "site.json", source.dump());
        EXPECT_THROW(tools::SampleSitePacker::pack(dir.path() / "site.json", dir.path() / "site"), std::runtime_error);
        // Not even the folder may exist, so the names have to be checked before the first write.
        EXPECT_FALSE(fs::exists(dir.path() / "site"));
    }
}

}  // namespace

// Each category icon is a disc of its colour with a white picture of its own inside.
TEST(CategoryIconsTest, EachCategoryHasADiscWithAPictureOfItsOwn) {
    const int size = 96;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const char* category : {"Birthday", "Anniversary", "Wedding", "Other"}) {
        SCOPED_TRACE(category);
        const platform::Image icon = tools::drawCategoryIcon(category, 236, 72, 153, size);
        // Pixels lie row by row, four bytes each: (48, 4) starts at (4 * 96 + 48) * 4 = 1728, and
        // index 3 from there is the opacity.
        const auto px = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * size + x) * 4)]; };
        EXPECT_EQ(px(0, 0)[3], 0);           // transparent corner
        EXPECT_EQ(px(size / 2, 4)[3], 255);  // the disc
        int white = 0, colour = 0;
        std::vector<std::uint8_t> mask;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const std::uint8_t* p = px(x, y);
                // Leaves out whatever is not fully opaque, such as the corners, so the counts and
                // the mask cover the disc alone.
                if (p[3] < 255) continue;
                const bool isWhite = p[0] > 240 && p[1] > 240 && p[2] > 240;
                white += isWhite;
                // White allows some blending, while the disc colour has to match exactly. Pixels
                // in between add to neither count but enter the mask as not white.
                colour += p[0] == 236 && p[1] == 72 && p[2] == 153;
                mask.push_back(isWhite);
            }
        // 9216 / 25 is 368 in whole numbers, so about 4 percent of the square has to be white.
        EXPECT_GT(white, size * size / 25);
        EXPECT_GT(colour, white);
        // Compares with the earlier categories only, which covers each pair once. The mask records
        // white or not white, so two icons differ here by the shape of their pictures, not by
        // colour.
        for (const auto& other : pictures) EXPECT_NE(mask, other);
        pictures.push_back(mask);
    }
}
