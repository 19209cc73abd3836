// Packing templates from sources is incremental: a second packing of unchanged sources leaves
// each template's package, thumbnail and preview as they were; a changed source makes that
// template again; a template the site no longer has loses its files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tools/SampleSitePacker.h"
#include "tools/ToolTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
    // Each file's identity: a file written again is a new file (written through a rename).
    auto identities = [&] {
        std::vector<std::pair<std::uintmax_t, fs::file_time_type>> ids;
        for (auto& f : made) {
            struct stat st {};
            EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
            ids.emplace_back(st.st_ino, fs::last_write_time(f));
        }
        return ids;
    };

    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    const auto first = identities();
    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    EXPECT_EQ(identities(), first) << "unchanged sources were made again";

    json art = json::parse(readFile(dir.path() / "templates/disco/art.json"));
    art["textures"]["background"]["layers"][0]["colors"][0] = json::array({200, 20, 20});
    tooltest::writeFile(dir.path() / "templates/disco/art.json", art.dump());
    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    const auto changed = identities();
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_NE(changed[i], first[i]) << made[i];

    source["templates"].erase(0);
    tooltest::writeFile(dir.path() / "site.json", source.dump());
    tools::SampleSitePacker::pack(dir.path() / "site.json", site);
    for (auto& f : made) EXPECT_FALSE(fs::exists(f)) << f;
}

}  // namespace
