/*
 * Makes the site files of templates built from sources and removes those of templates the site has
 * dropped. The constructor reads the whole site source and gathers the asset names and preview
 * settings. Each build() call then digests one template's inputs and either keeps its files or
 * writes the package, records the preview from it and cuts the thumbnail out of that same
 * recording. finish() comes last, as it compares the earlier stamps with the gathered names and
 * saves the new ones.
 */
#include "tools/TemplateSitePart.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "content/SafePath.h"
#include "platform/AtomicFile.h"
#include "platform/ImageCodec.h"
#include "tools/FileBytes.h"
#include "tools/TemplatePackageBuilder.h"
#include "tools/TemplatePreview.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Changes whenever what the renderer or the builder makes of the same sources changes, so that
// every template is made again.
constexpr const char* kMakerVersion = "template-maker 1";
constexpr const char* kStampsFile = ".pack-stamps.json";

}  // namespace

TemplateSitePart::TemplateSitePart(const fs::path& sourceFile, const json& source, const fs::path& site)
    : sources_(sourceFile.parent_path() / source.value("template_sources", std::string("../templates"))),
      site_(site),
      stamps_(site / kStampsFile, "template") {
    // Templates without a source count too: finish() removes the files of an asset missing from
    // this set, so one that has merely stopped being built from sources keeps its files.
    for (auto& t : source.at("templates")) assets_.insert(t.at("asset").get<std::string>());
    if (source.contains("preview")) {
        const json& preview = source.at("preview");
        previewSeconds_ = preview.value("seconds", kPreviewSeconds);
        if (preview.contains("size")) {
            previewWidth_ = preview.at("size").at(0).get<int>();
            previewHeight_ = preview.at("size").at(1).get<int>();
        }
        // A size of 360 by 640 passes; 361 by 640 throws for its odd width, before any template is
        // built.
        if (previewSeconds_ <= 0 || previewWidth_ < 16 || previewHeight_ < 16 || previewWidth_ % 2 ||
            previewHeight_ % 2)
            throw std::runtime_error(sourceFile.string() +
                                     ": \"preview\" needs seconds above 0 and an even size of 16 or more");
    }
}

void TemplateSitePart::build(const json& t, const SampleSitePacker::Tune& tune, const fs::path& mp3,
                             const std::string& thumbName, const std::string& format) {
    const std::string asset = t.at("asset"), sourceName = t.at("source");
    if (!SafePath::isSafeSegment(sourceName))
        throw std::runtime_error("not a plain template source name: '" + sourceName + "'");
    const fs::path folder = sources_ / sourceName;
    if (!fs::is_directory(folder))
        throw std::runtime_error("template '" + t.at("name").get<std::string>() + "': no source folder " +
                                 folder.string());

    const std::string packageFile = "uploads/android/magic_contents/" + asset,
                      previewFile = "uploads/previewvideo/home_contents/" + asset,
                      thumbFile = "images/home_contents/" + thumbName;
    // Each input that shapes the three files has to be in this text, or a change to it would leave
    // the old files in place. The preview settings enter as text such as "8.000000 360x640".
    const std::string digest = PackStamps::digestOf(
        std::string(kMakerVersion) + "\n" + asset + "\n" + format + "\n" + std::to_string(previewSeconds_) + " " +
        std::to_string(previewWidth_) + "x" + std::to_string(previewHeight_) + "\n" +
        TemplatePackageBuilder::sourceDigest(folder) + "\n" + FileBytes::read(mp3));
    const json files = json::array({packageFile, previewFile, thumbFile});
    // Recorded before the check, so that a kept template also has its stamp among those finish()
    // saves.
    stamps_.record(asset, {{"digest", digest}, {"files", files}});
    const bool upToDate = stamps_.previousDigest(asset) == digest && fs::exists(site_ / packageFile) &&
                          fs::exists(site_ / previewFile) && fs::exists(site_ / thumbFile);
    if (upToDate) {
        ++kept_;
        return;
    }

    // The package is written under a temporary name and the preview rendered from it; the three
    // files take their names only when all of them are made, so a template whose preview fails
    // leaves nothing new on the site (and the files of its last good packing stay).
    const fs::path package = site_ / packageFile, newPackage = platform::temporarySibling(package),
                   partial = site_ / (previewFile + ".part.mp4");
    const FileBytes::Scratch scratch({newPackage, partial});
    TemplatePackageBuilder::write(folder, asset, newPackage);
    fs::create_directories(partial.parent_path());
    platform::Image still;
    {
        TemplatePreview preview(newPackage, asset, tune.samples, 44100, tune.lyrics,
                                {previewWidth_, previewHeight_, 30});
        // The still must lie within the recording: 8 seconds give min(3, 4) = 3, while a 2 second
        // preview gives its middle, 1.
        still = preview.record(partial, previewSeconds_, std::min(kThumbnailAt, previewSeconds_ / 2));
    }
    const platform::Image thumbnail = TemplatePreview::thumbnailOf(still, 240, 320);
    const auto bytes = format == "jpg" ? platform::encodeJpeg(thumbnail, 88) : platform::encodePng(thumbnail);
    fs::rename(newPackage, package);
    fs::rename(partial, site_ / previewFile);
    FileBytes::write(site_ / thumbFile, bytes);
    ++built_;
}

void TemplateSitePart::finish() {
    for (auto& [asset, stamp] : stamps_.previous().items()) {
        if (assets_.count(asset) || !stamp.is_object() || !stamp.contains("files")) continue;
        for (auto& file : stamp.at("files")) {
            // Only names this part wrote: plain site paths.
            const std::string relative = file.is_string() ? file.get<std::string>() : "";
            if (relative.empty() || relative.find("..") != std::string::npos || relative.front() == '/') continue;
            std::error_code ec;
            // With the error code overload, a file that is already gone or cannot be removed does
            // not stop the clean-up.
            fs::remove(site_ / relative, ec);
        }
    }
    // Saved after the removals: if the run stops earlier, the stamps on disk still name the
    // dropped files and the next run can remove them.
    stamps_.save();
    if (built_ + kept_ > 0) spdlog::info("templates from sources: {} made, {} up to date", built_, kept_);
}

}  // namespace tools
