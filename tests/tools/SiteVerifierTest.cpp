// `glimmora-content verify`, run as the program: it passes on a site the packer made
// (tests/fixtures/template_site.json: a template made from its sources and a plain one), and on
// copies of that site with one piece broken it fails, naming the fault in one line.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"
#include "tools/ZipWriter.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using tooltest::readFile;

// The home content catalog of a site, deciphered, changed by `change` and written back.
void changeHomeContent(const fs::path& site,
                       const std::function<void(json&, const std::function<std::string(std::string)>&)>& change) {
    // The result of encryptName is parsed as JSON here, so despite its name the call deciphers: it
    // undoes encipherWithPassword under the same password.
    const ConstSettings keys;
    const fs::path file = site / "uploads/json/homecontents.json";
    json home = json::parse(CryptoHelper::encryptName(readFile(file), keys.homeContent_json_DecriptPass));
    // Single values inside the catalog are enciphered too, under test_pass, a different setting
    // from the one used for the whole file. `change` gets this function so that a value it sets
    // has the form the other fields have.
    change(home, [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); });
    // The same password as for reading, so that verify gets past the deciphering and reaches the
    // changed record; under another one it would report the fault of the first case below instead.
    tooltest::writeFile(file, CryptoHelper::encipherWithPassword(home.dump(), keys.homeContent_json_DecriptPass));
}

// Runs the tool as a child process with empty standard input and blocks until it ends. Faults are
// expected on standard output; standard error only helps to explain a failed check. A child silent
// for a minute makes runTool throw.
tooltest::ToolRun verify(const fs::path& site) {
    return tooltest::runTool({GLIMMORA_CONTENT_TOOL, "verify", site.string()}, "");
}

// The site is packed once and shared by the tests of this suite, so packed() must stay as it was
// made: a test that breaks something works on its own copy.
class SiteVerifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tooltest::ScratchDir();
        tools::SampleSitePacker::pack(fs::path(GLIMMORA_TEST_FIXTURES) / "template_site.json", dir_->path() / "site");
    }
    static void TearDownTestSuite() {
        // Deleting the ScratchDir removes its folder with the packed site, so packed() may be used
        // only between the suite's set-up and this point.
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path packed() { return dir_->path() / "site"; }
    static tooltest::ScratchDir* dir_;
};
tooltest::ScratchDir* SiteVerifierTest::dir_ = nullptr;

TEST_F(SiteVerifierTest, PassesOnThePackedSite) {
    const tooltest::ToolRun run = verify(packed());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // A sound site gives no output at all, so a message printed with status 0 fails the test too.
    EXPECT_EQ(run.out, "");
}

TEST_F(SiteVerifierTest, NamesEachBrokenPieceInOneLine) {
    // The cases capture these by reference, so they must be declared before the table and outlive
    // it. Both are relative to the site root and are joined to the copy's path.
    const std::string magic = "uploads/android/magic_contents/", zips = "uploads/music/music_contents/";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> breakIt;
        std::string line;  // the whole line verify prints
    };
    const std::vector<Case> cases{
        {"an enciphered catalog under another password",
         [](const fs::path& s) {
             // "{}" is valid JSON, so the password alone is wrong here.
             tooltest::writeFile(s / "uploads/json/homecontents.json",
                                 CryptoHelper::encipherWithPassword("{}", "not the password"));
         },
         "uploads/json/homecontents.json: does not decipher with the home content password"},
        {"a catalog that is not JSON",
         [](const fs::path& s) { tooltest::writeFile(s / "uploads/json/homecategory.json", "{\"HOME_CATEGORY\": ["); },
         "uploads/json/homecategory.json: is not JSON"},
        {"a missing category icon",
         [](const fs::path& s) { fs::remove(s / "images/thumbs/home_category_thumb/birthday.png"); },
         "uploads/json/homecategory.json: category 'Birthday': icon images/thumbs/home_category_thumb/birthday.png "
         "is missing"},
        {"a missing thumbnail", [](const fs::path& s) { fs::remove(s / "images/home_contents/golden_wishes.jpg"); },
         "uploads/json/homecontents.json: template 'Golden Wishes': thumbnail images/home_contents/golden_wishes.jpg "
         "is missing"},
        {"a missing preview video",
         [](const fs::path& s) { fs::remove(s / "uploads/previewvideo/home_contents/plain_card"); },
         "uploads/json/homecontents.json: template '[New] Plain Card': preview video "
         "uploads/previewvideo/home_contents/plain_card is missing"},
        {"a missing template package", [&](const fs::path& s) { fs::remove(s / zips / "golden_wishes_package.zip"); },
         "uploads/json/homecontents.json: template 'Golden Wishes': template package "
         "uploads/music/music_contents/golden_wishes_package.zip is missing"},
        {"an asset package that is not a package",
         [&](const fs::path& s) { tooltest::writeFile(s / magic / "golden_wishes", "not a zip"); },
         "uploads/android/magic_contents/golden_wishes: does not load: "},
        {"an asset package without the object of its name",
         [&](const fs::path& s) {
             // The copied package still loads, but its object is named after the file it came
             // from, so only the name check can fail. copy_file refuses an existing target unless
             // told to overwrite it.
             fs::copy_file(s / magic / "golden_wishes", s / magic / "plain_card", fs::copy_options::overwrite_existing);
         },
         "uploads/android/magic_contents/plain_card: holds no object named 'plain_card'"},
        {"a manifest naming a file its zip lacks",
         [&](const fs::path& s) {
             const ConstSettings keys;
             // The manifest itself is plain JSON, while the file names in it are enciphered.
             const json manifest{
                 {"MUSIC_CONTENT",
                  json::array(
                      {json{{"music_json_file", CryptoHelper::encipherWithPassword("lyrics.txt", keys.test_pass)},
                            {"music_mp3_file", CryptoHelper::encipherWithPassword("song.mp3", keys.test_pass)}}})}};
             // This replaces the package at the path the catalog already names, so the catalog
             // needs no change. lyrics.txt is put in the zip and song.mp3 is not, which leaves
             // exactly one fault.
             tools::ZipWriter::write(s / zips / "plain_card_package.zip",
                                     {{"system_log.json", manifest.dump()}, {"lyrics.txt", "x"}});
         },
         "uploads/music/music_contents/plain_card_package.zip system_log.json: \"music_mp3_file\" names 'song.mp3', "
         "which the zip does not hold"},
        {"a template package that unpacks onto a preview's name",
         [&](const fs::path& s) {
             // The copy is a good package that exists under its new name, so its name alone is at
             // fault: "golden_wishes.zip" without its extension gives the folder "golden_wishes",
             // which the other template's preview already uses.
             fs::copy_file(s / zips / "plain_card_package.zip", s / zips / "golden_wishes.zip");
             // Index 1 is the second record, '[New] Plain Card', the template the expected line
             // names.
             changeHomeContent(
                 s, [](json& home, auto field) { home["HOME_CONTENT"][1]["audio"] = field("golden_wishes.zip"); });
         },
         "uploads/json/homecontents.json: template '[New] Plain Card': template package 'golden_wishes.zip' unpacks "
         "into the folder 'golden_wishes', which is a preview video's name"},
        {"a lyrics theme whose package lacks its object",
         [&](const fs::path& s) {
             const json lyrics{{"LYRICS_CONTENT", json::array({json{{"lyrics_thumbnail", "birthday.png"},
                                                                    {"android_velto_asset", "lyrics_glow"},
                                                                    {"android_velto_crc", "5"}}})}};
             tooltest::writeFile(s / "uploads/json/lyricscontents.json", lyrics.dump());
             // copy_file makes no folders, so both must exist before the copies below.
             fs::create_directories(s / "images/lyrics_contents");
             fs::create_directories(s / "uploads/android/lyrics_contents");
             // Any existing picture will do as the thumbnail: without it verify would have a
             // missing thumbnail to report as well.
             fs::copy_file(s / "images/thumbs/home_category_thumb/birthday.png",
                           s / "images/lyrics_contents/birthday.png");
             // The package loads but holds 'golden_wishes', not the 'lyrics_glow' that the record
             // and the file name ask for.
             fs::copy_file(s / magic / "golden_wishes", s / "uploads/android/lyrics_contents/lyrics_glow");
         },
         "uploads/android/lyrics_contents/lyrics_glow: holds no object named 'lyrics_glow'"},
        {"a magic theme without its thumbnail",
         [&](const fs::path& s) {
             // The asset is one the site already has under magic_contents, so gold.png is the only
             // piece missing.
             const json magicThemes{{"MAGIC_CONTENT", json::array({json{{"magic_cat_name", "Birthday"},
                                                                        {"magic_thumbnail", "gold.png"},
                                                                        {"android_velto_asset", "golden_wishes"},
                                                                        {"android_velto_crc", "6"}}})}};
             tooltest::writeFile(s / "uploads/json/magiccontents.json", magicThemes.dump());
         },
         "uploads/json/magiccontents.json: magic theme 'golden_wishes': thumbnail images/magic_contents/gold.png is "
         "missing"},
        {"a font without the sample picture its record names",
         [](const fs::path& s) { fs::remove(s / "uploads/android/font_contents/DejaVuSerif.png"); },
         "uploads/json/fontcontents.json: font 'DejaVuSerif': sample picture "
         "uploads/android/font_contents/DejaVuSerif.png is missing"},
    };
    for (const Case& c : cases) {
        // The cases share the same checks below, so a failure needs this to tell which one it
        // belongs to.
        SCOPED_TRACE(c.what);
        // A new folder in each round, removed at its end, keeps one case's damage out of the next.
        tooltest::ScratchDir copy;
        const fs::path site = copy.path() / "site";
        fs::copy(packed(), site, fs::copy_options::recursive);
        c.breakIt(site);
        const tooltest::ToolRun run = verify(site);
        // A wrong status or text lets the loop go on to the next case, but a wrong line count
        // returns from the test, and the remaining cases do not run.
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        // Exactly one fault, on one line that starts with the expected text.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        // Searching backwards from position 0 can match only at the start, so this gives 0 for a
        // match and npos otherwise. A case may therefore stop short of the line's end, as "does
        // not load: " does.
        EXPECT_EQ(run.out.rfind(c.line, 0), 0u) << run.out;
    }
}

TEST_F(SiteVerifierTest, AFolderThatIsNoSiteIsOneFault) {
    tooltest::ScratchDir empty;
    // The scratch folder is new and nothing is made in it, so this path cannot exist.
    const tooltest::ToolRun missing = verify(empty.path() / "nothing");
    EXPECT_EQ(missing.status, 1);
    // Compared in full, unlike the cases above: the path as it was passed, the fault and one
    // newline.
    EXPECT_EQ(missing.out, (empty.path() / "nothing").string() + ": is not a folder\n");
}

}  // namespace
