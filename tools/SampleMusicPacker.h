#pragma once
// Builds the music library of a content site from plain sources (samples/content/music.json):
// the music category catalog (plain JSON) with its icons drawn by code, the music content
// catalog (enciphered as a whole, each value enciphered again, with the app's own passwords),
// and one music package per track: a zip with the manifest "system_log.json", an MP3 of a tune
// synthesised here (encoded with the ffmpeg command) and its lyrics file, enciphered, timed to
// the tune. A site without a music source gets empty music catalogs.
//
// Tunes are original: a seeded melody over a pentatonic scale in the track's key and tempo,
// a bass note a bar, a kick on every beat (so the beat reactors have something to follow), one
// lyric line every two bars.

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

class SampleMusicPacker {
public:
    struct Tune {
        std::vector<float> samples;  // stereo, interleaved, 44,100 Hz
        struct Line {
            std::string text;
            double endsAt;  // seconds
        };
        std::vector<Line> lyrics;
    };

    // Packs sourceFile (absent: empty catalogs) into siteFolder. Throws std::runtime_error
    // naming the source and what is wrong.
    static void pack(const std::filesystem::path& sourceFile, const std::filesystem::path& siteFolder);

    static Tune tune(double bpm, int rootNote, int bars, unsigned seed, const std::vector<std::string>& words);

    // The plain lyrics document of a package (enciphered by the caller): each line's text with
    // the time it ends at.
    static std::string lyricsDocument(const std::vector<Tune::Line>& lines);
};

}  // namespace tools
