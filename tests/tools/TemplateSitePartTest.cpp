// Packing templates from sources is incremental: a second packing of unchanged sources leaves
// each template's package, thumbnail and preview as they were; a changed source makes that
// template again; a template the site no longer has loses its files. A template or theme whose
// rendering fails leaves nothing new on the site.

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using tooltest::readFile;

// Each file's identity: a file written again is a new file (written through a rename).
std::vector<std::pair<std::uintmax_t, fs::file_time_type>> identities(const std::vector<fs::path>& files) {
    std::vector<std::pair<std::uintmax_t, fs::file_time_type>> ids;
    for (auto& f : files) {
        struct stat st {};
        EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
        ids.emplace_back(st.st_ino, fs::last_write_time(f));
    }
    return ids;
}

// Every file below the site, by its path there.
std::set<std::string> filesOf(const fs::path& site) {
    std::set<std::string> files;
    if (fs::exists(site))
        for (auto& e : fs::recursive_directory_iterator(site))
            if (!e.is_directory()) files.insert(fs::relative(e.path(), site).string());
    return files;
}

TEST(TemplateSitePartTest, MakesOnlyWhatChanged) {
    tooltest::ScratchDir dir;
    fs::create_directories(dir.path() / "templates");
    fs::copy(fs::path(GLIMMORA_TEST_FIXTURES) / "../../samples/templates/dance_floor", dir.path() / "templates/disco",
             fs::copy_options::recursive);
    json source = json::parse(readFile(fs::path(GLIMMORA_TEST_FIXTURES) / "template_site.json"));
    source["template_sources"] = "templates";
    source["templates"][0]["source"] = "disco";
    tooltest::writeFile(dir.path() / "site.json", source.dump());
    const fs::path site = dir.path() / "site";
    const std::vector<fs::path> made{site / "uploads/android/magic_contents/golden_wishes",
                                     site / "uploads/previewvideo/home_contents/golden_wishes",
                                     site / "images/home_contents/golden_wishes.jpg"};

    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    const auto first = identities(made);
    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    EXPECT_EQ(identities(made), first) << "unchanged sources were made again";

    json art = json::parse(readFile(dir.path() / "templates/disco/art.json"));
    art["textures"]["background"]["layers"][0]["colors"][0] = json::array({200, 20, 20});
    tooltest::writeFile(dir.path() / "templates/disco/art.json", art.dump());
    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    const auto changed = identities(made);
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_NE(changed[i], first[i]) << made[i];

    source["templates"].erase(0);
    tooltest::writeFile(dir.path() / "site.json", source.dump());
    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    for (auto& f : made) EXPECT_FALSE(fs::exists(f)) << f;
}

// `glimmora-content pack` of a site whose template or theme cannot be rendered (an animation its
// package cannot load: the package builds, the preview does not) fails naming the fault. A site
// packed for the first time gets no package of it, under its name or a temporary one; a site
// packed before keeps the files of the last good packing as they were, and gets no new file.
TEST(TemplateSitePartTest, ARenderThatFailsLeavesNothingNew) {
    struct Case {
        const char* what;
        const char* fixture;            // the site source
        const char* sourcesKey;         // where it finds the sources
        const char* sourcesFrom;        // the sample sources copied for the test
        const char* broken;             // the animation broken, within the copy
        std::vector<std::string> made;  // the files of the template or theme in the site
    };
    const Case cases[] = {
        {"a template",
         "template_site.json",
         "template_sources",
         "templates",
         "golden_wishes/animations/main.json",
         {"uploads/android/magic_contents/golden_wishes", "uploads/previewvideo/home_contents/golden_wishes",
          "images/home_contents/golden_wishes.jpg"}},
        {"a theme",
         "theme_site.json",
         "theme_sources",
         "themes",
         "magic/rose_confetti/animations/main.json",
         {"uploads/android/magic_contents/magic_rose_confetti", "images/magic_contents/magic_rose_confetti.png"}},
    };
    const fs::path samples = fs::path(GLIMMORA_TEST_FIXTURES) / "../../samples";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tooltest::ScratchDir dir;
        fs::copy(samples / c.sourcesFrom, dir.path() / "sources", fs::copy_options::recursive);
        json source = json::parse(readFile(fs::path(GLIMMORA_TEST_FIXTURES) / c.fixture));
        source[c.sourcesKey] = "sources";
        tooltest::writeFile(dir.path() / "site.json", source.dump());
        const fs::path site = dir.path() / "site", animation = dir.path() / "sources" / c.broken;
        const std::string good = readFile(animation);
        std::vector<fs::path> made;
        for (auto& f : c.made) made.push_back(site / f);
        auto pack = [&] {
            return tooltest::runTool(
                {GLIMMORA_CONTENT_TOOL, "pack", (dir.path() / "site.json").string(), site.string()}, "");
        };
        auto expectFailure = [&](const tooltest::ToolRun& run) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("\"clips\" must be an array"), std::string::npos) << run.err;
            for (auto& f : filesOf(site)) EXPECT_EQ(f.find(".part"), std::string::npos) << "a temporary left: " << f;
        };

        tooltest::writeFile(animation, R"({"controller": {"clips": 3}})");
        expectFailure(pack());
        for (auto& f : made) EXPECT_FALSE(fs::exists(f)) << f;

        tooltest::writeFile(animation, good);
        ASSERT_EQ(pack().status, 0);
        const auto before = identities(made);
        const auto files = filesOf(site);
        tooltest::writeFile(animation, R"({"controller": {"clips": 3}})");
        expectFailure(pack());
        EXPECT_EQ(identities(made), before) << "the last good files were replaced";
        EXPECT_EQ(filesOf(site), files);
    }
}

}  // namespace
