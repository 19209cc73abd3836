#include "tools/SampleSitePacker.h"
#include "tools/SampleMusicPacker.h"
#include "tools/SampleFontPacker.h"

#include "tools/CategoryIcons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <cerrno>
#include <cctype>
#include <unistd.h>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/SafePath.h"
#include "engine/JsonReader.h"
#include "platform/ImageCodec.h"
#include "tools/TemplateSitePart.h"
#include "tools/ThemeSitePart.h"
#include "tools/FfmpegCommand.h"
#include "tools/FileBytes.h"
#include "tools/ToneSynth.h"
#include "tools/ZipWriter.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kRate = ToneSynth::kRate;
// The previews' title font (fonts-dejavu-core); without it the previews have no title.
constexpr const char* kPreviewFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A soft bell-like note (a sine with a touch of its octave), and a kick: a sine sweeping down
// from 110 Hz to 45 Hz with a quick decay.
constexpr ToneSynth::Voice kBell{0.01, 0.05, 2.0, 2, 0.3};
constexpr ToneSynth::Kick kKick{0.25, 45, 65, 30, 0.6, 14};

void addNote(std::vector<float>& pcm, double start, double length, int midi, float gain) {
    ToneSynth::addNote(pcm, start, length, ToneSynth::noteHz(midi), gain, kBell);
}

void writeWav(const fs::path& file, const std::vector<float>& pcm) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : pcm) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767))));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A name from the source file that becomes a file name: one plain path segment.
std::string plainName(const std::string& name, const char* what) {
    if (!SafePath::isSafeSegment(name))
        throw std::runtime_error(std::string("not a plain file name for a ") + what + ": '" + name + "'");
    return name;
}

// Characters that drawtext's option syntax would read specially; a path without them can be
// given to it as it is.
bool plainFilterPath(const fs::path& p) {
    for (char c : p.string())
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

// The folder an installed template package unpacks into: the zip name with every ".zip" removed.
std::string templateFolderOf(std::string zipName) {
    for (std::size_t at; (at = zipName.find(".zip")) != std::string::npos;) zipName.erase(at, 4);
    return zipName;
}

// A template's package: "package", else the asset name + "_package.zip"; a plain file name
// ending in ".zip" that leaves a folder name.
std::string packageOf(const json& t) {
    const std::string zipName =
        plainName(t.value("package", t.at("asset").get<std::string>() + "_package.zip"), "template package");
    if (!zipName.ends_with(".zip") || !SafePath::isSafeSegment(templateFolderOf(zipName)))
        throw std::runtime_error("template package '" + zipName + "' is not a file name ending in .zip");
    return zipName;
}

// Previews and installed templates share one folder on the device ("/00HomeData_Video/"): a
// preview is stored under its asset name, a template under its package's folder name. A name used
// for both would make installing the template delete the preview (or the preview download fail
// on the folder), so such a site is refused before anything is written.
void refuseSharedPreviewAndTemplateNames(const json& templates, const fs::path& sourceFile) {
    std::map<std::string, std::string> previews;  // preview file name -> template name
    for (auto& t : templates) previews.emplace(t.at("asset").get<std::string>(), t.at("name").get<std::string>());
    for (auto& t : templates) {
        const std::string folder = templateFolderOf(packageOf(t));
        if (const auto clash = previews.find(folder); clash != previews.end())
            throw std::runtime_error(sourceFile.string() + ": template '" + t.at("name").get<std::string>() +
                                     "' installs into the folder '" + folder + "', which is the preview file of '" +
                                     clash->second + "'");
    }
}

struct Rgb {
    int r, g, b;
};

Rgb colourOf(const json& j) { return {j.at(0).get<int>(), j.at(1).get<int>(), j.at(2).get<int>()}; }

// A portrait card: a vertical gradient of the colour with soft circles (balloons or lights).
platform::Image drawThumbnail(Rgb c, int w, int h, unsigned seed) {
    platform::Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4))};
    struct Circle {
        double x, y, r;
    };
    std::vector<Circle> circles;
    unsigned x = seed * 2654435761u + 1;
    auto rnd = [&x] { return ((x = x * 1103515245u + 12345u) >> 8) / 16777216.0; };
    for (int i = 0; i < 7; ++i) circles.push_back({rnd() * w, rnd() * h * 0.7, 12 + rnd() * w * 0.12});
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const double t = static_cast<double>(py) / h;
            double r = c.r * (1 - 0.5 * t), g = c.g * (1 - 0.5 * t), b = c.b * (1 - 0.5 * t);
            for (auto& k : circles) {
                const double d = std::hypot(px - k.x, py - k.y);
                if (d < k.r) {
                    const double a = 0.55 * (1 - d / k.r);
                    r += (255 - r) * a;
                    g += (255 - g) * a;
                    b += (255 - b) * a;
                }
            }
            auto* p = &img.rgba[static_cast<std::size_t>((py * w + px) * 4)];
            p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
            p[3] = 255;
        }
    return img;
}

platform::Image categoryIcon(const std::string& name, Rgb c) { return drawCategoryIcon(name, c.r, c.g, c.b, 96); }

std::string encoded(const platform::Image& img, const std::string& format) {
    const auto bytes = format == "jpg" ? platform::encodeJpeg(img, 85) : platform::encodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

SampleSitePacker::Tune SampleSitePacker::birthdayTune(double bpm, int repeats) {
    // The traditional melody in G, 3/4, as (MIDI note, beats) per line.
    const std::vector<std::vector<std::pair<int, double>>> lines{
        {{67, 0.75}, {67, 0.25}, {69, 1}, {67, 1}, {72, 1}, {71, 2}},
        {{67, 0.75}, {67, 0.25}, {69, 1}, {67, 1}, {74, 1}, {72, 2}},
        {{67, 0.75}, {67, 0.25}, {79, 1}, {76, 1}, {72, 1}, {71, 1}, {69, 2}},
        {{77, 0.75}, {77, 0.25}, {76, 1}, {72, 1}, {74, 1}, {72, 3}},
    };
    const char* words[] = {"Happy birthday to you", "Happy birthday to you", "Happy birthday dear friend",
                           "Happy birthday to you"};
    const double beat = 60.0 / bpm;
    double total = 0;
    for (int r = 0; r < repeats; ++r)
        for (auto& line : lines)
            for (auto& n : line) total += n.second * beat;
    Tune tune;
    tune.samples.assign(static_cast<std::size_t>((total + 1.0) * kRate) * 2, 0.0f);
    double t = 0;
    for (int r = 0; r < repeats; ++r)
        for (std::size_t l = 0; l < lines.size(); ++l) {
            for (auto& [note, beats] : lines[l]) {
                addNote(tune.samples, t, beats * beat * 0.95, note, 0.35f);
                t += beats * beat;
            }
            tune.lyrics.push_back({words[l], t});
        }
    for (double k = 0; k < total; k += beat) ToneSynth::addKick(tune.samples, k, kKick);
    ToneSynth::limit(tune.samples, 0.95f);
    return tune;
}

SampleSitePacker::Tune SampleSitePacker::progressionTune(double bpm, int rootNote, int bars, unsigned seed) {
    // I - V - vi - IV, one chord a bar of four beats, arpeggiated in eighths.
    const int chords[4][3] = {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}};
    const char* words[] = {"Make a wish tonight", "Candles shining bright", "Friends are gathered near",
                           "Another happy year",  "Hip hip hooray",         "It is your special day"};
    const double beat = 60.0 / bpm;
    Tune tune;
    tune.samples.assign(static_cast<std::size_t>((bars * 4 * beat + 1.0) * kRate) * 2, 0.0f);
    unsigned x = seed;
    for (int bar = 0; bar < bars; ++bar) {
        const auto& chord = chords[bar % 4];
        const double barStart = bar * 4 * beat;
        addNote(tune.samples, barStart, 4 * beat, rootNote - 12 + chord[0], 0.25f);
        for (int step = 0; step < 8; ++step) {
            x = x * 1103515245u + 12345u;
            const int pick = chord[(step + static_cast<int>((x >> 16) % 2)) % 3];
            addNote(tune.samples, barStart + step * beat / 2, beat / 2 * 0.9, rootNote + 12 + pick, 0.2f);
        }
        for (int b = 0; b < 4; ++b) ToneSynth::addKick(tune.samples, barStart + b * beat, kKick);
        if (bar % 2 == 1) tune.lyrics.push_back({words[(bar / 2) % 6], (bar + 1) * 4 * beat});
    }
    ToneSynth::limit(tune.samples, 0.95f);
    return tune;
}

void SampleSitePacker::pack(const fs::path& sourceFile, const fs::path& site) {
    json source;
    try {
        source = eng::parseJsonLimited(FileBytes::read(sourceFile));
    } catch (const json::exception& e) {
        throw std::runtime_error(sourceFile.string() + ": " + e.what());
    }
    refuseSharedPreviewAndTemplateNames(source.at("templates"), sourceFile);
    const ConstSettings keys;  // the app's own passwords
    auto field = [&](const std::string& plain) { return CryptoHelper::encipherWithPassword(plain, keys.test_pass); };
    // Intermediate files (the encoded tunes) live outside the site and go away at the end.
    const fs::path work = fs::temp_directory_path() / ("glimmora-pack-" + std::to_string(::getpid()));
    fs::create_directories(work);
    struct RemoveWork {
        fs::path dir;
        ~RemoveWork() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } removeWork{work};
    FileBytes::write(site / "index.html",
                     "<!doctype html><title>Glimmora sample content</title><p>Sample content site.</p>\n");

    // Category catalog and icons.
    json categories = json::array();
    for (auto& c : source.at("categories")) {
        const std::string icon = plainName(c.at("icon"), "category icon");
        const std::string format = icon.ends_with(".jpg") ? "jpg" : "png";
        FileBytes::write(site / "images/thumbs/home_category_thumb" / icon,
                         encoded(categoryIcon(c.at("name").get<std::string>(), colourOf(c.at("color"))), format));
        categories.push_back({{"name", c.at("name")}, {"image", icon}});
    }
    FileBytes::write(site / "uploads/json/homecategory.json", json{{"HOME_CATEGORY", categories}}.dump(2));

    // Tunes, encoded once each.
    std::map<std::string, Tune> tunes;
    unsigned seed = 1;
    for (auto& t : source.at("tunes")) {
        const std::string name = plainName(t.at("name"), "tune");
        Tune tune = t.at("melody") == "birthday" ? birthdayTune(t.at("bpm").get<double>(), t.value("repeats", 1))
                                                 : progressionTune(t.at("bpm").get<double>(), t.at("root").get<int>(),
                                                                   t.at("bars").get<int>(), seed++);
        const fs::path mp3 = work / (name + ".mp3");
        if (!fs::exists(mp3)) {
            writeWav(work / (name + ".wav"), tune.samples);
            FfmpegCommand::run(
                {"-i", (work / (name + ".wav")).string(), "-c:a", "libmp3lame", "-b:a", "128k", mp3.string()});
            fs::remove(work / (name + ".wav"));
        }
        tunes.emplace(name, std::move(tune));
    }

    // Templates: record, thumbnail, package, preview, asset package.
    TemplateSitePart templates(sourceFile, source, site);
    json records = json::array();
    unsigned index = 0;
    for (auto& t : source.at("templates")) {
        const std::string asset = plainName(t.at("asset"), "template asset"), tuneName = t.at("tune"),
                          format = t.at("thumb");
        const auto tune = tunes.find(tuneName);
        if (tune == tunes.end()) throw std::runtime_error(sourceFile.string() + ": unknown tune " + tuneName);
        const std::string thumb = asset + "." + format, zipName = packageOf(t);
        const Rgb colour = colourOf(t.at("color"));
        ++index;
        const bool fromSource = templates.has(t);
        if (!fromSource)
            FileBytes::write(site / "images/home_contents" / thumb,
                             encoded(drawThumbnail(colour, 240, 320, index), format));

        const std::string lyricsName = asset + "_lyrics.txt", mp3Name = asset + ".mp3";
        const json manifest{{"MUSIC_CONTENT", json::array({json{{"music_json_file", field(lyricsName)},
                                                                {"music_mp3_file", field(mp3Name)}}})}};
        ZipWriter::write(
            site / "uploads/music/music_contents" / zipName,
            {{"system_log.json", manifest.dump(2)},
             {lyricsName, CryptoHelper::encipherWithPassword(SampleMusicPacker::lyricsDocument(tune->second.lyrics),
                                                             keys.lyricsText_json_DecriptPass)},
             {mp3Name, FileBytes::read(work / (tuneName + ".mp3"))}});

        const fs::path preview = site / "uploads/previewvideo/home_contents" / asset;
        if (fromSource) {
            // The package, thumbnail and preview of a template made from its sources.
            templates.build(t, tune->second, work / (tuneName + ".mp3"), thumb, format);
        } else if (!fs::exists(preview)) {
            fs::create_directories(preview.parent_path());
            char colourText[16];
            std::snprintf(colourText, sizeof colourText, "0x%02x%02x%02x", colour.r, colour.g, colour.b);
            // A square slides across the template's colour (overlay evaluates its position every
            // frame; drawbox would keep the first), under the template's name.
            std::string graph = "[0:v][1:v]overlay=x='mod(t*90\\,300)':y=260";
            const fs::path nameFile = work / (asset + ".name.txt");
            FileBytes::write(nameFile, t.at("name").get<std::string>());
            if (fs::exists(kPreviewFont) && plainFilterPath(nameFile))
                graph += std::string(",drawtext=fontfile=") + kPreviewFont + ":textfile=" + nameFile.string() +
                         ":fontcolor=white:fontsize=24:x=(w-text_w)/2:y=90:box=1:boxcolor=black@0.35:boxborderw=12";
            FfmpegCommand::run({"-f",
                                "lavfi",
                                "-i",
                                "color=c=" + std::string(colourText) + ":s=360x640:r=30",
                                "-f",
                                "lavfi",
                                "-i",
                                "color=c=white@0.7:s=60x60:r=30,format=rgba",
                                "-i",
                                (work / (tuneName + ".mp3")).string(),
                                "-filter_complex",
                                graph + "[v]",
                                "-map",
                                "[v]",
                                "-map",
                                "2:a",
                                "-t",
                                "8",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "veryfast",
                                "-pix_fmt",
                                "yuv420p",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "96k",
                                "-movflags",
                                "+faststart",
                                "-f",
                                "mp4",
                                preview.string()});
        }

        if (!fromSource) {
            // A placeholder asset package: an empty template object, data only.
            const json object{{"objects", json::array({json{{"name", asset}}})}};
            const json packageManifest{{"format", 1}, {"name", asset}, {"objects", {{asset, asset + ".json"}}}};
            ZipWriter::write(site / "uploads/android/magic_contents" / asset,
                             {{"manifest.json", packageManifest.dump(2)}, {asset + ".json", object.dump(2)}});
        }

        records.push_back({{"category", field(t.at("category"))},
                           {"image", field(thumb)},
                           {"name", field(t.at("name"))},
                           {"audio", field(zipName)},
                           {"android_asset", field(asset)},
                           {"android_crc", field(std::to_string(1000003u * index))}});
    }
    FileBytes::write(
        site / "uploads/json/homecontents.json",
        CryptoHelper::encipherWithPassword(json{{"HOME_CONTENT", records}}.dump(), keys.homeContent_json_DecriptPass));

    // Lyrics and magic themes from their sources, with their catalogs; the first tune plays under
    // their thumbnails.
    if (tunes.empty()) throw std::runtime_error(sourceFile.string() + ": no tunes");
    ThemeSitePart::pack(sourceFile, source, site, tunes.begin()->second);
    // The music library, from its own source beside this one.
    SampleMusicPacker::pack(sourceFile.parent_path() / "music.json", site);
    // The font server's fonts and their catalog.
    SampleFontPacker::pack(site);
    templates.finish();
    spdlog::info("packed {} templates into {}", records.size(), site.string());
}

}  // namespace tools
