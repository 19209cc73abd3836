#pragma once
// The packer's part for lyrics and magic themes made from sources (samples/themes, or the
// folder the site source names in "theme_sources", relative to it). Its "themes.json" lists the
// magic categories and each theme with its source folder (lyrics/NAME or magic/NAME, in the
// template source format of tools/TemplatePackageBuilder.h), asset name and category.
//
// Writes each theme's asset package (uploads/android/{lyrics,magic}_contents/ASSET), its
// thumbnail rendered by our engine (images/{lyrics,magic}_contents/ASSET.png), the magic category
// icons, and the three theme catalogs as the app caches them. Incremental: a digest per theme in
// ".theme-stamps.json"; a theme whose digest is unchanged and whose files are there is not made
// again. Without a themes.json the catalogs are written empty.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tools/SampleSitePacker.h"

namespace tools {

class ThemeSitePart {
public:
    // `tune` plays under the thumbnails (the lyric blocks show its lines). Throws
    // std::runtime_error naming the fault.
    static void pack(const std::filesystem::path& sourceFile, const nlohmann::json& source,
                     const std::filesystem::path& site, const SampleSitePacker::Tune& tune);

    // The moment of a thumbnail within the theme's playback (a lyric line is showing).
    static constexpr double kThumbnailAt = 2.5;
};

}  // namespace tools
