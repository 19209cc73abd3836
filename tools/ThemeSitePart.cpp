/*
 * Turns the theme list and its source folders into packages, thumbnails, category icons and three
 * catalogs. Control runs straight through pack(): it draws the icons, then takes the magic themes
 * and the lyrics themes through the same loop, where each is kept or rendered anew and adds its
 * catalog entry either way. Catalogs and stamps are written only after the last theme, so a theme
 * that throws leaves those of the previous run in place.
 */
#include "tools/ThemeSitePart.h"

#include <algorithm>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "content/SafePath.h"
#include "engine/JsonReader.h"
#include "platform/AtomicFile.h"
#include "platform/ImageCodec.h"
#include "tools/CategoryIcons.h"
#include "tools/FileBytes.h"
#include "tools/PackStamps.h"
#include "tools/TemplatePackageBuilder.h"
#include "tools/TemplatePreview.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Changes whenever what is made of the same sources changes, so that every theme is made again.
constexpr const char* kMakerVersion = "theme-maker 1";
constexpr const char* kStampsFile = ".theme-stamps.json";

// Gives the text back only if it is a plain path segment, since pack() joins it to site and source
// folders. A value that is not a string throws from get().
std::string plain(const json& value, const std::string& what) {
    const std::string text = value.get<std::string>();
    if (!SafePath::isSafeSegment(text)) throw std::runtime_error("not a plain " + what + " name: '" + text + "'");
    return text;
}

// Holds what differs between the two passes of the loop in pack(). `list` also decides whether the
// frame is cropped before scaling and which catalog the entry joins.
struct Kind {
    const char* list;    // key in themes.json and source subfolder
    const char* folder;  // site folder part: "lyrics" or "magic"
};

// The lowest rows of a frame, as many as a thumbnail's shape (3 wide to 4 high) takes.
platform::Image lowerPart(const platform::Image& frame) {
    // A 360 × 640 frame gives min(640, 480) = 480 rows, so the copy skips the top 160 rows, which
    // are 160 * 360 * 4 = 230400 bytes of RGBA. A frame shorter than that shape is taken whole.
    const int rows = std::min(frame.height, frame.width * 4 / 3);
    platform::Image part{frame.width, rows, {}};
    const auto from = static_cast<std::size_t>(frame.height - rows) * static_cast<std::size_t>(frame.width) * 4;
    part.rgba.assign(frame.rgba.begin() + static_cast<std::ptrdiff_t>(from), frame.rgba.end());
    return part;
}

}  // namespace

void ThemeSitePart::pack(const fs::path& sourceFile, const json& source, const fs::path& site,
                         const SampleSitePacker::Tune& tune) {
    const fs::path sources = sourceFile.parent_path() / source.value("theme_sources", std::string("../themes"));
    const fs::path listFile = sources / "themes.json";
    // The return below comes before the stamps are opened, so theme files and stamps from earlier
    // runs stay as they are.
    if (!fs::exists(listFile)) {
        FileBytes::write(site / "uploads/json/magiccategory.json", "{}");
        FileBytes::write(site / "uploads/json/magiccontents.json", "{}");
        FileBytes::write(site / "uploads/json/lyricscontents.json", "{}");
        return;
    }
    json themes;
    try {
        themes = eng::parseJsonLimited(FileBytes::read(listFile));
    } catch (const json::exception& e) {
        throw std::runtime_error(listFile.string() + ": " + e.what());
    }
    PackStamps stamps(site / kStampsFile, "theme");

    json categories = json::array();
    for (auto& c : themes.at("magic_categories")) {
        const std::string icon = plain(c.at("icon"), "category icon");
        const json& rgb = c.at("color");
        const auto image = drawCategoryIcon(c.at("name").get<std::string>(), rgb.at(0).get<int>(), rgb.at(1).get<int>(),
                                            rgb.at(2).get<int>(), 128);
        const auto bytes = platform::encodePng(image);
        // Icons are drawn and written on every run that has a themes.json; no digest covers them.
        FileBytes::write(site / "images/magic_category" / icon, bytes);
        categories.push_back({{"name", c.at("name")}, {"image", icon}});
    }

    int built = 0, kept = 0;
    unsigned crc = 0;
    json magic = json::array(), lyrics = json::array();
    for (const Kind kind : {Kind{"magic", "magic"}, Kind{"lyrics", "lyrics"}}) {
        for (auto& theme : themes.at(kind.list)) {
            const std::string asset = plain(theme.at("asset"), "theme asset"),
                              sourceName = plain(theme.at("source"), "theme source");
            const fs::path folder = sources / kind.list / sourceName;
            if (!fs::is_directory(folder))
                throw std::runtime_error("theme '" + asset + "': no source folder " + folder.string());
            const std::string packageFile = std::string("uploads/android/") + kind.folder + "_contents/" + asset,
                              thumbName = asset + ".png",
                              thumbFile = std::string("images/") + kind.folder + "_contents/" + thumbName;
            // The theme's name and category are left out: they go only into the catalogs, which
            // are rebuilt on each run, so editing them does not cause a new rendering.
            const std::string digest = PackStamps::digestOf(std::string(kMakerVersion) + "\n" + asset + "\n" +
                                                            TemplatePackageBuilder::sourceDigest(folder) + "\n" +
                                                            std::to_string(tune.samples.size()));
            stamps.record(asset, digest);
            const bool upToDate = stamps.previousDigest(asset) == digest && fs::exists(site / packageFile) &&
                                  fs::exists(site / thumbFile);
            if (upToDate) {
                ++kept;
            } else {
                // Rendered from the package under a temporary name, which it takes only when the
                // thumbnail is made: a theme that fails to render leaves nothing new on the site.
                const fs::path package = site / packageFile, newPackage = platform::temporarySibling(package);
                const FileBytes::Scratch scratch({newPackage});
                TemplatePackageBuilder::write(folder, asset, newPackage);
                platform::Image still;
                {
                    TemplatePreview preview(newPackage, asset, tune.samples, 44100, tune.lyrics, {});
                    still = preview.frameAt(kThumbnailAt);
                }
                // A lyric block sits low on the screen: its thumbnail shows the frame's lower part.
                if (std::string(kind.list) == "lyrics") still = lowerPart(still);
                const auto bytes = platform::encodePng(TemplatePreview::thumbnailOf(still, 240, 320));
                fs::rename(newPackage, package);
                FileBytes::write(site / thumbFile, bytes);
                ++built;
            }
            // The count runs on over both lists, kept themes included, so the number follows from
            // the theme's place: the first gets 7000001, the second 14000002. Inserting or moving
            // a theme changes the numbers of those after it.
            const std::string crcText = std::to_string(7000001u * ++crc);
            // A magic theme without a category throws from at(), while a lyrics theme falls back
            // to an empty one. A missing name becomes the asset name in both.
            if (std::string(kind.list) == "magic")
                magic.push_back({{"magic_cat_name", theme.at("category")},
                                 {"magic_name", theme.value("name", asset)},
                                 {"magic_thumbnail", thumbName},
                                 {"android_velto_asset", asset},
                                 {"android_velto_crc", crcText}});
            else
                lyrics.push_back({{"lyrics_cat_name", theme.value("category", "")},
                                  {"lyrics_name", theme.value("name", asset)},
                                  {"lyrics_thumbnail", thumbName},
                                  {"android_velto_asset", asset},
                                  {"android_velto_crc", crcText}});
        }
    }
    // A kind with no themes is written here as an empty array under its key, unlike the bare {}
    // written without a themes.json.
    FileBytes::write(site / "uploads/json/magiccategory.json", json{{"MAGIC_CATEGORY", categories}}.dump(2));
    FileBytes::write(site / "uploads/json/magiccontents.json", json{{"MAGIC_CONTENT", magic}}.dump(2));
    FileBytes::write(site / "uploads/json/lyricscontents.json", json{{"LYRICS_CONTENT", lyrics}}.dump(2));
    stamps.save();
    spdlog::info("themes from sources: {} made, {} up to date", built, kept);
}

}  // namespace tools
