#pragma once
// A music package on the device: the folder its zip unpacked into, whose manifest
// ("system_log.json") names the track's lyrics file and MP3 (the first record of
// "MUSIC_CONTENT", each path enciphered with the field password). A package is used only when
// its manifest reads, both files are there, the lyrics file deciphers into lines whose times
// rise, and the MP3 decodes: the install checks this before the folder takes its name.

#include <optional>
#include <string>

class MusicPackage {
public:
    // What reading a package needs, copied from the settings so that a worker thread can use it.
    struct Keys {
        std::string manifestName, fieldPass, lyricsPass;
        static Keys fromSettings();
    };

    std::string lyricsPath, audioPath;  // full paths inside the package folder

    // The package in folder; nullopt when the folder holds no manifest. Throws
    // std::runtime_error for a manifest that cannot be read or that names a path that is not a
    // plain relative path inside the folder.
    static std::optional<MusicPackage> read(const std::string& folder, const Keys& keys);
    // Throws std::runtime_error naming what is wrong with the package in folder (see above).
    static void check(const std::string& folder, const Keys& keys);
    // Throws std::runtime_error when the lyrics file is missing, does not decipher, or does not
    // hold lines with rising times.
    static void checkLyrics(const std::string& path, const std::string& lyricsPass);
};
