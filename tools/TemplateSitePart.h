#pragma once
// The packer's part for templates made from sources (a site template with "source": a folder of
// samples/templates, or of the folder the site source names in "template_sources", relative to
// it): the asset package built from the sources (tools/TemplatePackageBuilder.h), and the
// thumbnail and preview video rendered from that package with its music
// (tools/TemplatePreview.h).
//
// Incremental: the site keeps, in ".pack-stamps.json", a digest of what each template's files
// were made from (its sources, asset name, music, thumbnail format and this renderer's
// version); a template whose digest is unchanged and whose files are all there is not built
// again. Files of templates the site no longer has at all are removed when the packing finishes.

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/PackStamps.h"
#include "tools/SampleSitePacker.h"

namespace tools {

class TemplateSitePart {
public:
    TemplateSitePart(const std::filesystem::path& sourceFile, const nlohmann::json& source,
                     const std::filesystem::path& site);

    bool has(const nlohmann::json& siteTemplate) const { return siteTemplate.contains("source"); }
    // Writes the template's asset package, preview video and thumbnail (`thumbName`, "png" or
    // "jpg"), unless they are up to date. `mp3` is the tune's encoded file. Throws
    // std::runtime_error naming the fault.
    void build(const nlohmann::json& siteTemplate, const SampleSitePacker::Tune& tune, const std::filesystem::path& mp3,
               const std::string& thumbName, const std::string& format);
    // Writes the stamps and removes the files of templates that were not part of this packing.
    void finish();

    // A preview video's seconds and size, unless the site source says otherwise ("preview":
    // {"seconds": 8, "size": [360, 640]}; tests make short ones), and the moment of the
    // thumbnail within it.
    static constexpr double kPreviewSeconds = 8, kThumbnailAt = 3;

private:
    std::filesystem::path sources_, site_;
    double previewSeconds_ = kPreviewSeconds;
    int previewWidth_ = 360, previewHeight_ = 640;
    std::set<std::string> assets_;  // every template of the site, from sources or not
    PackStamps stamps_;
    int built_ = 0, kept_ = 0;
};

}  // namespace tools
