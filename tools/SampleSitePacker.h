#pragma once
// Builds a content site from plain sources (samples/content/site.json): the home category and
// home content catalogs (the latter enciphered with the app's own cipher and passwords),
// thumbnails and category icons drawn by code (PNG or JPEG), template packages (a zip with the
// manifest, the enciphered lyrics file and an MP3 synthesised here and encoded with FFmpeg),
// preview videos (MP4 made with FFmpeg), placeholder asset packages, and the other catalogs the
// catalog chain fetches. A template with a "source" is made from its sources instead: its asset
// package, thumbnail and preview (tools/TemplateSitePart.h).
//
// A template's asset name names its asset package and its preview video (the app finds both by
// the catalog's "android_asset" value); its package is "package" when the source gives one, else
// the asset name + "_package.zip". On the device previews and installed templates share one
// folder, so a site where a package's folder name (the zip name without ".zip") is some
// template's preview name is refused.
//
// Tunes: "birthday" is the traditional birthday song's melody (in the public domain); the
// "progression" tunes are original melodies arpeggiated over a I-V-vi-IV progression. Every tune
// carries a kick on each beat, so the beat reactors have something to follow.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/SampleMusicPacker.h"

namespace tools {

class SampleSitePacker {
public:
    // One lyric line: its text and the time in seconds at which it ends (the music library's
    // lines, so that both write one lyrics document).
    using LyricLine = SampleMusicPacker::Tune::Line;
    // PCM of a tune (stereo, interleaved, 44,100 Hz) and its lyric lines.
    struct Tune {
        std::vector<float> samples;
        std::vector<LyricLine> lyrics;
        double seconds() const { return static_cast<double>(samples.size()) / 2 / 44100; }
    };

    // Throws std::runtime_error naming the source and what is wrong.
    static void pack(const std::filesystem::path& sourceFile, const std::filesystem::path& siteFolder);

    // The tunes by their source description, exposed for tests.
    static Tune birthdayTune(double bpm, int repeats);
    static Tune progressionTune(double bpm, int rootNote, int bars, unsigned seed);
};

}  // namespace tools
