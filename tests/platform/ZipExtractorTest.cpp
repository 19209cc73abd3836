/*
 * Runs ZipExtractor::extract on archives built for each case and checks the files on disk, the
 * error raised and that nothing beside the destination changed. An archive comes from makeZip,
 * from the zip command or from patched bytes, and takes the place of package.zip in the fixture's
 * scratch folder; extract unpacks it into work/dest, and readFile and listing read the result
 * back. Tests with several cases reuse both paths, so loops that need a fresh destination recreate
 * it after each case. The destination has to exist before extract is called, which SetUp sees to.
 */
#include "platform/ZipExtractor.h"

#include "tools/ToolTestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <cstring>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;
using platform::ZipError;
using platform::ZipExtractor;
using tooltest::ScratchDir;
using tooltest::writeFile;

struct ZipEntry {
    ZipEntry(std::string name, std::string data, zip_int32_t method = ZIP_CM_DEFLATE,
             std::optional<std::uint32_t> unixMode = std::nullopt)
        : name(std::move(name)), data(std::move(data)), method(method), unixMode(unixMode) {}
    std::string name;
    std::string data;
    zip_int32_t method;
    std::optional<std::uint32_t> unixMode;  // full st_mode, type bits included
};

// Writes a zip with libzip, names exactly as given (libzip does not police them on writing).
void makeZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    int error = 0;
    // Truncating drops the previous archive, so a test can call this again for its next case
    // without old entries piling up.
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "zip_open " << error;
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        // A trailing slash with no data makes a folder entry, so "empty/" is a folder while
        // "a/zero.dat" is an empty file.
        if (!entry.name.empty() && entry.name.back() == '/' && entry.data.empty()) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument, 0, leaves the buffer with the caller. libzip reads it in
            // zip_close, so the entries have to stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // zip_file_add takes over the source only when it succeeds.
            if (index < 0) zip_source_free(source);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        const auto at = static_cast<zip_uint64_t>(index);
        ASSERT_EQ(zip_set_file_compression(archive, at, entry.method, 0), 0);
        // Unix modes sit in the upper 16 bits of the external attributes: S_IFLNK | 0777 is 0xA1FF
        // and is stored as 0xA1FF0000.
        if (entry.unixMode) {
            ASSERT_EQ(zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, *entry.unixMode << 16), 0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

std::string readFile(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so a check against empty content also
    // needs proof that the file exists.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text-like bytes: deflate shrinks them, but not to nothing, so inflating takes many chunks.
std::string wordsOfSize(std::size_t size, unsigned seed) {
    static const char* words[] = {"happy ", "birthday ", "cake ", "candles ", "balloon ", "party ", "\n", "2024 "};
    // The standard fixes mt19937's output, so a seed gives the same text on each run;
    // distributions would vary between libraries.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += words[random() % 8];
    // The last word can overshoot: at size 7, "happy cake " would be 11 characters long and lose
    // 4.
    text.resize(size);
    return text;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Every path below `folder` relative to it, symlinks not followed.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        paths.insert(fs::relative(it->path(), folder).string());
    }
    return paths;
}

// Overwrites a 32-bit little-endian field wherever `tag` (a local or central header signature)
// is followed at `offset` by `from`: used to make an archive lie about an entry.
void patchHeaders(std::string& zip, std::uint32_t from, std::uint32_t to) {
    // The three fields follow one another in both headers, so field 2, the uncompressed size, lies
    // at 14 + 8 = 22 in the local header and at 16 + 8 = 24 in the central one. Patching both
    // keeps them in agreement.
    for (const auto& [signature, offset] : {std::pair{std::string("PK\x03\x04", 4), 14},     // local: crc
                                            std::pair{std::string("PK\x01\x02", 4), 16}}) {  // central: crc
        for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
            for (int field = 0; field < 3; ++field) {  // crc, compressed size, uncompressed size
                const std::size_t pos = at + static_cast<std::size_t>(offset) + 4 * static_cast<std::size_t>(field);
                std::uint32_t value = 0;
                std::memcpy(&value, zip.data() + pos, 4);
                // Only a field equal to the old value changes, so the value chooses the target: a
                // CRC hits the CRC fields, a size of 200,000 the uncompressed size of one entry.
                if (value == from) std::memcpy(zip.data() + pos, &to, 4);
            }
        }
    }
}

class ZipExtractorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dest());
        // The victim lies beside the destination, where the path ../outside/victim.txt from inside
        // it would land.
        writeFile(outside() / "victim.txt", "untouched");
    }
    fs::path zip() const { return scratch_.path() / "package.zip"; }
    fs::path dest() const { return scratch_.path() / "work" / "dest"; }
    fs::path outside() const { return scratch_.path() / "work" / "outside"; }
    // Everything in the scratch folder except the destination's inside.
    std::set<std::string> outsideListing() const {
        std::set<std::string> all = listing(scratch_.path());
        // The trailing slash keeps work/dest itself in the list, so its removal would show.
        // package.zip is listed too, so a snapshot has to be taken after the archive is written.
        std::erase_if(all, [](const std::string& p) { return p.rfind("work/dest/", 0) == 0; });
        return all;
    }

    ScratchDir scratch_;
};

TEST_F(ZipExtractorTest, NestedFoldersRoundTripWithExactBytes) {
    // a/b and a/b/c have no entries of their own, so extract has to create missing parent folders.
    const std::vector<ZipEntry> entries = {
        {"top.txt", "hello\n", ZIP_CM_STORE},
        {"empty/", ""},
        {"a/", ""},
        {"a/b/c/deep.bin", randomBytes(100'000, 1), ZIP_CM_STORE},
        {"a/b/big.txt", wordsOfSize(5 * 1024 * 1024 + 7, 2), ZIP_CM_DEFLATE},  // many 64 KiB chunks
        {"a/zero.dat", ""},
        {"./dotted//name.json", "{}"},  // "." and empty segments are dropped
        {"system_log.json", R"({"lyrics":"x"})", ZIP_CM_DEFLATE, S_IFREG | 0644},
    };
    makeZip(zip(), entries);
    // Six bytes replace 10,000; without truncation 9,994 old ones would remain.
    writeFile(dest() / "top.txt", std::string(10'000, 'x'));  // an older, longer file is replaced

    ZipExtractor::extract(zip(), dest());

    const std::pair<const char*, std::string> files[] = {
        {"top.txt", entries[0].data}, {"a/b/c/deep.bin", entries[3].data}, {"a/b/big.txt", entries[4].data},
        {"a/zero.dat", ""},           {"dotted/name.json", "{}"},          {"system_log.json", entries[7].data},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(dest() / name));
        EXPECT_EQ(fs::file_size(dest() / name), bytes.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of data.
        EXPECT_TRUE(readFile(dest() / name) == bytes);
    }
    EXPECT_TRUE(fs::is_directory(dest() / "empty"));
    EXPECT_EQ(listing(dest()),
              (std::set<std::string>{"top.txt", "empty", "a", "a/b", "a/b/c", "a/b/c/deep.bin", "a/b/big.txt",
                                     "a/zero.dat", "dotted", "dotted/name.json", "system_log.json"}));
}

TEST_F(ZipExtractorTest, ArchivesOfTheZipCommandUnpack) {
    const fs::path source = scratch_.path() / "source";
    writeFile(source / "magic/cake", randomBytes(70'000, 3));
    writeFile(source / "music.mp3", wordsOfSize(300'000, 4));
    fs::create_directories(source / "lyrics");
    // The shell changes into the source folder so that the stored names are relative to it; -r
    // also records the empty lyrics folder.
    const tooltest::ToolRun run =
        tooltest::runTool({"/bin/sh", "-c", "cd '" + source.string() + "' && zip -qr '" + zip().string() + "' ."}, "");
    ASSERT_EQ(run.status, 0) << run.err;

    ZipExtractor::extract(zip(), dest());
    EXPECT_TRUE(readFile(dest() / "magic/cake") == readFile(source / "magic/cake"));
    EXPECT_TRUE(readFile(dest() / "music.mp3") == readFile(source / "music.mp3"));
    EXPECT_TRUE(fs::is_directory(dest() / "lyrics"));
}

TEST_F(ZipExtractorTest, SizeLimitCountsTheBytesUpToTheCapExactly) {
    // 1000 + 24 = 1024 bytes fill the first limit exactly, and 1023 is one short. The entry limit
    // is tried at the same edge, with 2 and 1.
    makeZip(zip(), {{"a.txt", std::string(1000, 'a')}, {"b.txt", std::string(24, 'b')}});
    EXPECT_NO_THROW(ZipExtractor::extract(zip(), dest(), {.maxTotalBytes = 1024, .maxEntries = 2}));
    EXPECT_THROW(ZipExtractor::extract(zip(), dest(), {.maxTotalBytes = 1023}), ZipError);
    EXPECT_THROW(ZipExtractor::extract(zip(), dest(), {.maxEntries = 1}), ZipError);
}

TEST_F(ZipExtractorTest, OnlyWantedFilesAreWrittenAndCountedAgainstTheLimit) {
    makeZip(zip(), {{"keep.txt", "kept"},
                    {"./sub//keep2.txt", "kept too"},
                    {"skip/", ""},
                    {"skip/big.bin", std::string(4096, 'z')},
                    {"../evil.txt", "x"}});
    // The filter gets the cleaned path, so sub/keep2.txt selects the entry stored as
    // ./sub//keep2.txt.
    const std::set<std::string> wanted{"keep.txt", "sub/keep2.txt"};
    // The unwanted entry named outside is still refused: every entry is checked.
    EXPECT_THROW(ZipExtractor::extract(zip(), dest(), {.maxTotalBytes = 100},
                                       [&](const std::string& p) { return wanted.count(p) > 0; }),
                 ZipError);
    makeZip(zip(), {{"keep.txt", "kept"},
                    {"./sub//keep2.txt", "kept too"},
                    {"skip/", ""},
                    {"skip/big.bin", std::string(4096, 'z')}});
    // The wanted files hold 4 + 8 = 12 bytes; counting the skipped 4,096 would break the limit of
    // 100.
    ZipExtractor::extract(zip(), dest(), {.maxTotalBytes = 100},
                          [&](const std::string& p) { return wanted.count(p) > 0; });
    EXPECT_EQ(listing(dest()), (std::set<std::string>{"keep.txt", "sub", "sub/keep2.txt"}));
    EXPECT_EQ(readFile(dest() / "sub/keep2.txt"), "kept too");
}

TEST_F(ZipExtractorTest, HostileArchivesThrowAndWriteNothingOutside) {
    const std::string absolute = (outside() / "absolute.txt").string();
    std::vector<ZipEntry> manyEntries;
    for (int i = 0; i < 20; ++i) manyEntries.push_back({"f" + std::to_string(i), "x"});

    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        ZipExtractor::Limits limits;
        const char* message;  // part of the error text
    };
    // In the first case ok.txt comes before the bad entry and must still not be written. The
    // symlink case would reach work/outside through its own first entry. In the last case each
    // file alone fits the limit of 1000, but together they make 1200.
    const Case cases[] = {
        {"absolute path", {{"ok.txt", "ok"}, {absolute, "evil"}}, {}, "absolute path"},
        {"parent segment", {{"../outside/evil.txt", "evil"}}, {}, "\"..\""},
        {"parent further in", {{"a/../../outside/evil.txt", "evil"}}, {}, "\"..\""},
        {"parent alone", {{"..", "evil"}}, {}, "\"..\""},
        {"backslash drive path", {{"C:\\outside\\evil.txt", "evil"}}, {}, "backslash"},
        {"backslash parent", {{"..\\evil.txt", "evil"}}, {}, "backslash"},
        {"drive letter", {{"C:/evil.txt", "evil"}}, {}, "drive letter"},
        {"only dots", {{"./", ""}}, {}, "names no file"},
        {"symlink entry pointing out",
         {{"link", "../outside", ZIP_CM_STORE, S_IFLNK | 0777}, {"link/evil.txt", "evil"}},
         {},
         "symbolic link"},
        {"device entry", {{"dev", "", ZIP_CM_STORE, S_IFCHR | 0644}}, {}, "neither a file nor a folder"},
        {"too many entries", manyEntries, {.maxEntries = 10}, "20 entries"},
        {"bomb over the size cap",
         {{"bomb.txt", std::string(8 * 1024 * 1024, '\0'), ZIP_CM_DEFLATE}},
         {.maxTotalBytes = 1024 * 1024},
         "limit"},
        {"many small files over the size cap",
         {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}},
         {.maxTotalBytes = 1000},
         "limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeZip(zip(), c.entries);
        const std::set<std::string> before = outsideListing();
        try {
            ZipExtractor::extract(zip(), dest(), c.limits);
            // Unlike FAIL(), this lets the checks below and the remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const ZipError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find(zip().string()), std::string::npos) << message;
        }
        EXPECT_EQ(outsideListing(), before);
        EXPECT_EQ(readFile(outside() / "victim.txt"), "untouched");
        EXPECT_FALSE(fs::exists(absolute));
        // Every entry is checked before the first byte is written.
        EXPECT_TRUE(fs::is_empty(dest()));
        fs::remove_all(dest());
        fs::create_directories(dest());
    }
}

TEST_F(ZipExtractorTest, SymlinkEntryOfTheZipCommandIsRefused) {
    const fs::path source = scratch_.path() / "source";
    fs::create_directories(source);
    fs::create_symlink("../work/outside", source / "link");
    // With --symlinks, zip stores the link itself instead of the folder it points to.
    const tooltest::ToolRun run = tooltest::runTool(
        {"/bin/sh", "-c", "cd '" + source.string() + "' && zip -q --symlinks '" + zip().string() + "' link"}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THROW(ZipExtractor::extract(zip(), dest()), ZipError);
    EXPECT_TRUE(fs::is_empty(dest()));
}

// A symlink already in the destination is never followed, neither as a folder nor as a file.
TEST_F(ZipExtractorTest, ExistingSymlinksInTheDestinationAreNotFollowed) {
    // A relative target is resolved from the link's own folder, so both links lead out of the
    // destination into work/outside.
    fs::create_directory_symlink("../outside", dest() / "pre");
    fs::create_symlink("../outside/victim.txt", dest() / "file.txt");
    for (const char* name : {"pre/evil.txt", "file.txt"}) {
        SCOPED_TRACE(name);
        makeZip(zip(), {{name, "evil"}});
        EXPECT_THROW(ZipExtractor::extract(zip(), dest()), ZipError);
        EXPECT_FALSE(fs::exists(outside() / "evil.txt"));
        EXPECT_EQ(readFile(outside() / "victim.txt"), "untouched");
    }
}

TEST_F(ZipExtractorTest, DamagedAndForeignFilesThrow) {
    const std::string payload = wordsOfSize(200'000, 5);
    makeZip(zip(), {{"a.txt", payload}, {"b.txt", "second"}});
    const std::string good = readFile(zip());

    // patchHeaders finds fields by their present value, so the CRC is first read back through
    // libzip.
    zip_uint32_t crc = 0;
    {
        int error = 0;
        zip_t* archive = zip_open(zip().c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(archive, nullptr);
        zip_stat_t stat;
        ASSERT_EQ(zip_stat(archive, "a.txt", 0, &stat), 0);
        crc = stat.crc;
        zip_discard(archive);
    }
    std::string wrongCrc = good;
    patchHeaders(wrongCrc, crc, crc ^ 0x5a5a5a5a);
    std::string lyingSize = good;  // declares 100 bytes, inflates to 200,000
    // The compressed size stays right, so the data can still be found and inflated past the
    // declared 100 bytes.
    patchHeaders(lyingSize, static_cast<std::uint32_t>(payload.size()), 100);
    std::string flippedData = good;
    // The local header, 30 bytes plus a 5-byte name, ends well before byte 200, so the damage
    // falls in the deflate data of a.txt. The directory at the end stays intact and the archive
    // still opens.
    for (std::size_t i = 200; i < 260; ++i) flippedData[i] = static_cast<char>(flippedData[i] ^ 0xff);

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;         // part of the error text
        std::uintmax_t mostWritten;  // of a.txt, before the damage shows
    };
    const std::uintmax_t all = payload.size();
    // A wrong CRC shows only after the last byte, so all of a.txt may be on disk by then; a false
    // size stops it at 100, and an archive that does not open writes nothing. A zip's end record
    // without a comment is 22 bytes long, which is what the "end record only" case keeps.
    const Case cases[] = {
        {"CRC mismatch", wrongCrc, "CRC", all},
        {"declared size lies", lyingSize, "more data than the 100 bytes it declares", 100},
        {"damaged deflate data", flippedData, "damaged data", all},
        {"truncated to half", good.substr(0, good.size() / 2), "cannot open", 0},
        {"truncated by one byte", good.substr(0, good.size() - 1), "cannot open", 0},
        {"end record only kept", good.substr(good.size() - 22), "cannot open", 0},
        {"not a zip", "<html>404 Not Found</html>\n", "cannot open", 0},
        {"random bytes", randomBytes(5000, 6), "cannot open", 0},
        {"empty file", "", "empty file", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(zip(), c.bytes);
        const std::set<std::string> before = outsideListing();
        try {
            ZipExtractor::extract(zip(), dest());
            ADD_FAILURE() << "no error";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(outsideListing(), before);
        // A partial file may remain or not; only its size is bounded.
        if (fs::exists(dest() / "a.txt")) EXPECT_LE(fs::file_size(dest() / "a.txt"), c.mostWritten);
        fs::remove_all(dest());
        fs::create_directories(dest());
    }

    EXPECT_THROW(ZipExtractor::extract(scratch_.path() / "missing.zip", dest()), ZipError);
    EXPECT_THROW(ZipExtractor::extract(scratch_.path(), dest()), ZipError);  // a folder
    // package.zip still holds the last broken case, so a good archive is needed to make the
    // missing destination the only cause of the error.
    makeZip(zip(), {{"a.txt", "a"}});
    EXPECT_THROW(ZipExtractor::extract(zip(), scratch_.path() / "no-such-dest"), ZipError);
}

}  // namespace
