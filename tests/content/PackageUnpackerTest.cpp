/*
 * Writes small zips into a scratch folder, unpacks them and compares the files on disk with those
 * the manifest names. The manifests are built with the same keys that are handed to unpack, so the
 * enciphered paths can be read back. Results are compared as whole sets of relative paths, so an
 * extra file fails a test just as a missing one does. The cases run from a good package, through
 * manifests that name nothing usable, to a file over the byte limit, where unpack throws and its
 * folder must be gone.
 */
#include "content/PackageUnpacker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "content/CryptoHelper.h"
#include "packages/PackageTestSupport.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using packagetest::Files;

const PackageUnpacker::Keys kKeys{"system_log.json", "field-pass"};

std::string manifestNaming(const std::string& lyrics, const std::string& mp3) {
    nlohmann::json record{{"music_json_file", CryptoHelper::encipherWithPassword(lyrics, kKeys.fieldPass)},
                          {"music_mp3_file", CryptoHelper::encipherWithPassword(mp3, kKeys.fieldPass)}};
    // json::array keeps the single record a list; plain braces around one value may be read as
    // that value itself. The key "other" stands for content that unpacking has to pass over.
    return nlohmann::json{{"MUSIC_CONTENT", nlohmann::json::array({record})}, {"other", 1}}.dump();
}

// Folders are skipped, so an empty one does not count. The folder itself must exist, or the
// iterator throws; a case that expects an empty set therefore also requires that unpack created
// the folder.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).string());
    return out;
}

// Zeros deflate about a thousandfold: a zip of a few hundred KB that would write tens of MB.
const std::string& zeros(std::size_t bytes) {
    // Each size is filled once and then shared. Map entries do not move when others are added, so
    // the returned references stay valid.
    static std::map<std::size_t, std::string> made;
    auto [it, added] = made.try_emplace(bytes);
    if (added) it->second.assign(bytes, '\0');
    return it->second;
}

TEST(PackageUnpacker, OnlyTheManifestAndTheFilesItNamesAreUnpacked) {
    tooltest::ScratchDir dir;
    const fs::path zip = dir.path() / "song.zip";
    // The manifest says ./song.mp3 and the zip entry is song.mp3, yet they must match. The two
    // unnamed fillers of 80 MiB each must leave no trace in the folder.
    packagetest::writeZip(zip, {{"system_log.json", manifestNaming("words/lyrics.txt", "./song.mp3")},
                                {"words/lyrics.txt", "la la"},
                                {"song.mp3", "mp3 bytes"},
                                {"filler.bin", zeros(80u << 20)},
                                {"more/filler2.bin", zeros(80u << 20)}});
    const std::string folder = (dir.path() / "song").string();
    PackageUnpacker::unpack(zip.string(), folder, kKeys, {});
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"system_log.json", "words/lyrics.txt", "song.mp3"}));
    EXPECT_EQ(packagetest::readBytes(fs::path(folder) / "song.mp3"), "mp3 bytes");
}

// Without a manifest that reads, nothing else is written; a named file the zip lacks, or one
// named outside the folder, is not there (the package's check says so).
TEST(PackageUnpacker, APackageWhoseManifestNamesNothingUsableUnpacksNothingElse) {
    struct Case {
        const char* what;
        Files files;
        std::set<std::string> unpacked;
    };
    // The manifest itself stays on disk even when it cannot be used. The nested one has balanced
    // brackets, so its depth of 100000 is the trouble, not its syntax. Names are judged one by
    // one: a missing or outside path does not keep the other file from being unpacked.
    const std::vector<Case> cases{
        {"no manifest", {{"song.mp3", "x"}, {"lyrics.txt", "y"}}, {}},
        {"manifest not JSON", {{"system_log.json", "{\"MUSIC"}, {"song.mp3", "x"}}, {"system_log.json"}},
        {"manifest nested too deep",
         {{"system_log.json", std::string(100000, '[') + std::string(100000, ']')}, {"song.mp3", "x"}},
         {"system_log.json"}},
        {"manifest of another shape", {{"system_log.json", "{\"a\": 1}"}, {"song.mp3", "x"}}, {"system_log.json"}},
        {"named file missing",
         {{"system_log.json", manifestNaming("lyrics.txt", "song.mp3")}, {"lyrics.txt", "y"}},
         {"system_log.json", "lyrics.txt"}},
        {"named file outside",
         {{"system_log.json", manifestNaming("../lyrics.txt", "song.mp3")}, {"song.mp3", "x"}},
         {"system_log.json", "song.mp3"}},
    };
    tooltest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path zip = dir.path() / "odd.zip";
        packagetest::writeZip(zip, c.files);
        const fs::path folder = dir.path() / "odd";
        PackageUnpacker::unpack(zip.string(), folder.string(), kKeys, {});
        EXPECT_EQ(filesIn(folder), c.unpacked);
        // The place that ../lyrics.txt means when seen from the folder odd.
        EXPECT_FALSE(fs::exists(dir.path() / "lyrics.txt"));
        // The cases share one scratch folder, so files left from one would show up in the next
        // one's set.
        fs::remove_all(folder);
    }
}

TEST(PackageUnpacker, NamedFilesOverTheByteBudgetLeaveNoFolder) {
    tooltest::ScratchDir dir;
    const fs::path zip = dir.path() / "big.zip";
    // A single byte over the limit, in a file the manifest names, so it cannot be skipped like a
    // filler.
    packagetest::writeZip(zip, {{"system_log.json", manifestNaming("lyrics.txt", "song.mp3")},
                                {"lyrics.txt", "y"},
                                {"song.mp3", zeros(PackageUnpacker::kMaxUnpackedBytes + 1)}});
    try {
        PackageUnpacker::unpack(zip.string(), (dir.path() / "big").string(), kKeys, {});
        ADD_FAILURE() << "unpacked";
    } catch (const std::exception& e) {
        // Looks for the wording without the number, so the test holds when the limit changes.
        EXPECT_NE(std::string(e.what()).find("more than the limit of"), std::string::npos) << e.what();
    }
    // Only the zip remains: whatever was unpacked before the limit was hit is gone along with the
    // folder.
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"big.zip"});
}

}  // namespace
