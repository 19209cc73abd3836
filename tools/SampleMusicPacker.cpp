/*
 * Turns a JSON source of categories and tracks into the music part of a site. pack writes the
 * icons and the category catalog, then for each track synthesises a tune, encodes it to MP3 in a
 * work folder, zips it with its manifest and enciphered lyrics, and adds a record to the content
 * catalog, which is written last. Tracks are checked against the category names gathered first. A
 * tune's seed is its track's position, so reordering tracks changes their melodies. A failure part
 * way leaves the files written so far.
 */
#include "tools/SampleMusicPacker.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/SafePath.h"
#include "engine/JsonReader.h"
#include "platform/ImageCodec.h"
#include "tools/FfmpegCommand.h"
#include "tools/FileBytes.h"
#include "tools/ToneSynth.h"
#include "tools/ZipWriter.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kRate = ToneSynth::kRate;

// Encodes PCM to MP3 with the ffmpeg command; the raw samples it reads are removed either way.
void encodeMp3(const std::vector<float>& pcm, const fs::path& mp3) {
    const fs::path raw = mp3.string() + ".f32";
    {
        // The block ends before ffmpeg starts, so that closing the stream flushes the samples to
        // the file.
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * sizeof(float)));
        if (!out) throw std::runtime_error("cannot write " + raw.string());
    }
    try {
        // Raw samples carry no header, so the options before -i describe them. The rate must agree
        // with kRate, or pitch and length would shift.
        FfmpegCommand::run({"-f", "f32le", "-ar", "44100", "-ac", "2", "-i", raw.string(), "-c:a", "libmp3lame", "-b:a",
                            "128k", mp3.string()});
    } catch (...) {
        // The error code overload keeps a failed removal from replacing the error being rethrown.
        std::error_code ec;
        fs::remove(raw, ec);
        throw;
    }
    fs::remove(raw);
}

// The tracks' voices: a bass that rings on, a lead that dies away quickly, both with a touch of
// the twelfth; and their kick.
constexpr ToneSynth::Voice kBass{0.008, 0.04, 0.6, 3, 0.25}, kLead{0.008, 0.04, 3.0, 3, 0.25};
constexpr ToneSynth::Kick kKick{0.2, 50, 70, 35, 0.55, 16};

// Names from the source become file paths, so they are checked before use. A value that is not a
// string throws json::exception, which pack turns into an error naming the source.
std::string plainName(const json& value, const char* what) {
    const std::string name = value.get<std::string>();
    if (!SafePath::isSafeSegment(name))
        throw std::runtime_error(std::string("not a plain file name for a ") + what + ": '" + name + "'");
    return name;
}

// Needs a size above 1, since distances are divided by mid, and three colour values from 0 to 255,
// which are not clamped.
platform::Image drawIcon(const json& colour, int size) {
    platform::Image img{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size * 4))};
    const double mid = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A disc with a lighter note-like dot off its centre.
            const double d = std::hypot(x - mid, y - mid) / mid;
            // In units of the disc's radius, the dot's centre lies 0.2 left of and 0.2 below the
            // middle.
            const double dot = std::hypot(x - mid * 0.8, y - mid * 1.2) / mid;
            auto* p = &img.rgba[static_cast<std::size_t>((y * size + x) * 4)];
            const double light = dot < 0.3 ? 0.5 : 0;
            // Inside the dot each channel moves halfway to white: 100 becomes 100 + 155 * 0.5 =
            // 177.5, stored as 177.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(colour.at(c).get<int>() + (255 - colour.at(c).get<int>()) * light);
            // Alpha fades over the outer twelfth of the radius to smooth the rim: d = 0.96 gives
            // 0.48, stored as 122, and d from 1 upwards gives 0.
            p[3] = static_cast<std::uint8_t>(std::clamp((1 - d) * 12, 0.0, 1.0) * 255);
        }
    return img;
}

}  // namespace

std::string SampleMusicPacker::lyricsDocument(const std::vector<Tune::Line>& lines) {
    // Made an array at once, so that a tune without lyrics gives an empty list, not null.
    json english = json::array();
    for (auto& l : lines) {
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", l.endsAt);
        english.push_back({{"Lyrics", l.text}, {"LyricsTime", time}});
    }
    return json{{"_LyricalContent", json::array({json{{"English", english}}})}}.dump();
}

// Mixes bass, lead and kicks bar by bar into one buffer. bpm must be above zero, as the beat's
// length is 60 / bpm seconds: 0.5 at 120 bpm.
SampleMusicPacker::Tune SampleMusicPacker::tune(double bpm, int rootNote, int bars, unsigned seed,
                                                const std::vector<std::string>& words) {
    const int pentatonic[] = {0, 2, 4, 7, 9, 12, 14, 16};
    const int bassSteps[] = {0, 7, 9, 5};  // I - V - vi - IV
    const double beat = 60.0 / bpm;
    Tune t;
    // Half a second is left after the last bar. Frames are cut to a whole number before doubling,
    // which keeps left and right paired: 8 bars at 120 bpm take 16.5 s, 727,650 frames at 44,100
    // Hz.
    t.samples.assign(static_cast<std::size_t>((bars * 4 * beat + 0.5) * kRate) * 2, 0.0f);
    unsigned x = seed * 2654435761u + 17;
    int degree = 2;
    for (int bar = 0; bar < bars; ++bar) {
        const double barStart = bar * 4 * beat;
        ToneSynth::addNote(t.samples, barStart, 4 * beat, ToneSynth::noteHz(rootNote - 12 + bassSteps[bar % 4]), 0.22f,
                           kBass);
        for (int step = 0; step < 8; ++step) {
            // Unsigned overflow wraps, which this generator relies on. The draws below use its
            // higher bits, because the lowest ones repeat after short periods.
            x = x * 1103515245u + 12345u;
            // The melody moves by -2 to +2 degrees, held to the indexes of pentatonic: from 6, a
            // draw of 4 gives 8, clamped to 7.
            degree = std::clamp(degree + static_cast<int>((x >> 16) % 5) - 2, 0, 7);
            // The degree has already moved, so a rest drops the note but not the step.
            if ((x >> 20) % 4 == 0) continue;  // a rest now and then
            ToneSynth::addNote(t.samples, barStart + step * beat / 2, beat / 2 * 0.9,
                               ToneSynth::noteHz(rootNote + pentatonic[degree]), 0.2f, kLead);
        }
        for (int b = 0; b < 4; ++b) ToneSynth::addKick(t.samples, barStart + b * beat, kKick);
        // A line ends with its odd bar: at 120 bpm bar 1 takes words[0] and ends at 4 s, bar 3
        // takes words[1] and ends at 8 s. Words start over when they run out.
        if (bar % 2 == 1 && !words.empty()) t.lyrics.push_back({words[(bar / 2) % words.size()], (bar + 1) * 4 * beat});
    }
    // Limited once everything is mixed, as overlapping sounds add up.
    ToneSynth::limit(t.samples, 0.9f);
    return t;
}

void SampleMusicPacker::pack(const fs::path& sourceFile, const fs::path& site) {
    const ConstSettings keys;  // the app's own passwords
    auto field = [&](const std::string& plain) { return CryptoHelper::encipherWithPassword(plain, keys.test_pass); };
    if (!fs::exists(sourceFile)) {
        FileBytes::write(site / "uploads/json/musiccategory.json", "{}");
        FileBytes::write(site / "uploads/json/musiccontents.json",
                         CryptoHelper::encipherWithPassword("{}", keys.homeContent_json_DecriptPass));
        return;
    }
    json source;
    try {
        source = eng::parseJsonLimited(FileBytes::read(sourceFile));
    } catch (const json::exception& e) {
        throw std::runtime_error(sourceFile.string() + ": " + e.what());
    }
    try {
        json categories = json::array();
        std::set<std::string> categoryNames;
        for (auto& c : source.at("categories")) {
            const std::string icon = plainName(c.at("icon"), "music category icon");
            const auto png = platform::encodePng(drawIcon(c.at("color"), 96));
            FileBytes::write(site / "images/music_category" / icon, png);
            categories.push_back({{"name", c.at("name")}, {"image", icon}});
            categoryNames.insert(c.at("name").get<std::string>());
        }
        FileBytes::write(site / "uploads/json/musiccategory.json", json{{"MUSIC_CATEGORY", categories}}.dump(2));

        // The encoded tunes pass through a folder outside the site, removed at the end.
        const fs::path work = fs::temp_directory_path() / ("glimmora-music-pack-" + std::to_string(::getpid()));
        fs::create_directories(work);
        // Its destructor removes the folder on normal exit and on exceptions alike, and the error
        // code keeps it from throwing during unwinding.
        struct RemoveWork {
            fs::path dir;
            ~RemoveWork() {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        } removeWork{work};
        json records = json::array();
        unsigned seed = 0;
        std::set<std::string> packages;
        for (auto& t : source.at("tracks")) {
            const std::string package = plainName(t.at("package"), "music package");
            // insert reports false for a name already used, whose zip would otherwise be
            // overwritten.
            if (!package.ends_with(".zip") || !packages.insert(package).second)
                throw std::runtime_error("music package '" + package + "' must end in .zip and be used once");
            if (!categoryNames.contains(t.at("category").get<std::string>()))
                throw std::runtime_error("track '" + t.at("name").get<std::string>() + "' has an unknown category");
            const std::string stem = package.substr(0, package.size() - 4);
            std::vector<std::string> words;
            for (auto& w : t.at("lyrics")) words.push_back(w.get<std::string>());
            // The class name is needed because the new variable tune hides the function in its own
            // initialiser. The first track gets seed 1.
            const Tune tune = SampleMusicPacker::tune(t.at("bpm").get<double>(), t.at("root").get<int>(),
                                                      t.at("bars").get<int>(), ++seed, words);
            const fs::path zip = site / "uploads/music/music_contents" / package;
            const fs::path mp3 = work / (stem + ".mp3");
            encodeMp3(tune.samples, mp3);
            const std::string lyricsName = stem + "_lyrics.txt", mp3Name = stem + ".mp3";
            // The manifest holds the file names enciphered, while the zip entries bear them plain;
            // both must come from the same strings.
            const json manifest{{"MUSIC_CONTENT", json::array({json{{"music_json_file", field(lyricsName)},
                                                                    {"music_mp3_file", field(mp3Name)}}})}};
            ZipWriter::write(zip, {{"system_log.json", manifest.dump(2)},
                                   {lyricsName, CryptoHelper::encipherWithPassword(lyricsDocument(tune.lyrics),
                                                                                   keys.lyricsText_json_DecriptPass)},
                                   {mp3Name, FileBytes::read(mp3)}});
            // Removed once zipped, so that the work folder holds one tune at a time.
            fs::remove(mp3);
            records.push_back(
                {{"category", field(t.at("category"))}, {"name", field(t.at("name"))}, {"zip", field(package)}});
        }
        FileBytes::write(site / "uploads/json/musiccontents.json",
                         CryptoHelper::encipherWithPassword(json{{"MUSIC_CONTENT", records}}.dump(),
                                                            keys.homeContent_json_DecriptPass));
        spdlog::info("packed {} music tracks in {} categories", records.size(), categories.size());
    } catch (const json::exception& e) {
        // Missing keys and wrong types anywhere above arrive here and gain the source's name; the
        // runtime errors thrown above pass through unchanged.
        throw std::runtime_error(sourceFile.string() + ": " + e.what());
    }
}

}  // namespace tools
