/*
 * Turns a package folder into two file paths and tests whether the package can be played. read
 * resolves the manifest's first record into paths, and check starts from that result, then tests
 * that the files exist, that the lyrics parse and that the music decodes, with the costliest test
 * last. Failures travel as exceptions, rethrown with the file's name in front of the cause.
 * Nothing is kept between calls.
 */
#include "music/MusicPackage.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/SafePath.h"
#include "engine/JsonReader.h"
#include "platform/AudioDecoder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("missing file " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A manifest path: segments that are each one plain name, so the file stays inside the folder.
std::string insideFolder(const std::string& folder, const std::string& relative) {
    std::string path = folder;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = relative.find('/', from);
        // The last segment has no slash after it, so npos as the length takes the rest. "a/b.mp3"
        // gives "a", then "b.mp3".
        const std::string segment = relative.substr(from, slash == std::string::npos ? slash : slash - from);
        if (!SafePath::isSafeSegment(segment))
            throw std::runtime_error("manifest path '" + relative + "' is not a plain path inside the package");
        path += "/" + segment;
        if (slash == std::string::npos) return path;
        from = slash + 1;
    }
}

// Accepts 12.5 as well as "12.5". For "12.5s" stod stops after 4 of 5 characters, so the text is
// refused; a text with no number at all makes stod itself throw.
double lyricsTime(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) throw std::runtime_error("a lyrics time is neither a number nor a text");
    const std::string text = value.get<std::string>();
    std::size_t used = 0;
    const double time = std::stod(text, &used);
    if (used != text.size()) throw std::runtime_error("lyrics time '" + text + "' is not a number");
    return time;
}

}  // namespace

MusicPackage::Keys MusicPackage::Keys::fromSettings() {
    // The values are matched to the fields by position: manifest name, field password, lyrics
    // password.
    return {Const::video_data_allJson, Const::test_pass, Const::lyricsText_json_DecriptPass};
}

std::optional<MusicPackage> MusicPackage::read(const std::string& folder, const Keys& keys) {
    const fs::path manifestPath = fs::path(folder) / keys.manifestName;
    if (!fs::exists(manifestPath)) return std::nullopt;
    try {
        const json manifest = eng::parseJsonLimited(readText(manifestPath));
        // at() throws for a missing key or an empty list, so both end in the catch below.
        const json& first = manifest.at("MUSIC_CONTENT").at(0);
        // insideFolder checks what encryptName returns, not the manifest's raw value, because that
        // result is what becomes the path.
        MusicPackage package;
        package.lyricsPath = insideFolder(
            folder, CryptoHelper::encryptName(first.at("music_json_file").get<std::string>(), keys.fieldPass));
        package.audioPath = insideFolder(
            folder, CryptoHelper::encryptName(first.at("music_mp3_file").get<std::string>(), keys.fieldPass));
        return package;
    } catch (const std::exception& e) {
        throw std::runtime_error("music manifest " + manifestPath.string() + " cannot be read: " + e.what());
    }
}

void MusicPackage::checkLyrics(const std::string& path, const std::string& lyricsPass) {
    try {
        const json doc = eng::parseJsonLimited(CryptoHelper::encryptName(readText(path), lyricsPass));
        const json& lines = doc.at("_LyricalContent").at(0).at("English");
        if (!lines.is_array()) throw std::runtime_error("\"English\" is not a list");
        // Starting at 0 refuses a negative first time. Equal neighbours pass: 0, 4.5, 4.5 is
        // accepted, 4.5, 4 is not.
        double previous = 0;
        for (const json& line : lines) {
            if (!line.at("Lyrics").is_string()) throw std::runtime_error("a line's \"Lyrics\" is not a text");
            const double time = lyricsTime(line.at("LyricsTime"));
            if (time < previous) throw std::runtime_error("the lyrics times do not rise");
            previous = time;
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("lyrics file " + path + " cannot be used: " + e.what());
    }
}

void MusicPackage::check(const std::string& folder, const Keys& keys) {
    const auto package = read(folder, keys);
    if (!package) throw std::runtime_error("the package has no " + keys.manifestName);
    for (const auto* file : {&package->lyricsPath, &package->audioPath})
        if (!fs::is_regular_file(*file))
            throw std::runtime_error("its manifest names " + *file + ", which is not there");
    checkLyrics(package->lyricsPath, keys.lyricsPass);
    try {
        // Called for its exception alone; the samples are dropped. They are all in memory for a
        // moment: three minutes make 180 * 44100 * 2 floats, about 64 MB.
        platform::decodeAudioFile(package->audioPath, 44100, 2);
    } catch (const std::exception& e) {
        throw std::runtime_error("its music " + package->audioPath + " does not decode: " + e.what());
    }
}
