#include "tools/SiteVerifier.h"

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/AppComponents.h"
#include "content/Const.h"
#include "content/CryptoHelper.h"
#include "content/SafePath.h"
#include "engine/Engine.h"
#include "engine/JsonReader.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/AssetPackageRequest.h"
#include "platform/ZipReader.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Nullopt means the file could not be opened; an empty file gives an empty string, which callers
// treat as present. Binary mode keeps ciphertext and zip bytes unchanged.
std::optional<std::string> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder an installed template package unpacks into: the zip name with every ".zip" removed
// (as the installer names it).
std::string folderOfPackage(std::string zipName) {
    // The search restarts from the front after each removal, so a ".zip" that forms when the two
    // sides join goes too: "a.zi.zipp" becomes "a.zip" and then "a". The result must match
    // tools::templateFolderOf in SampleSitePacker.cpp, or packer and verifier would disagree about
    // name clashes.
    for (std::size_t at; (at = zipName.find(".zip")) != std::string::npos;) zipName.erase(at, 4);
    return zipName;
}

class Verification {
public:
    explicit Verification(fs::path site) : site_(std::move(site)) {}

    std::vector<std::string> run() {
        registerAppComponents();  // the objects of asset packages use the app's components
        // Stops here with a single fault, since going on would report every catalog as missing.
        if (!fs::is_directory(site_)) {
            fault(site_.string(), "is not a folder");
            return faults_;
        }
        // Faults come out in the order of these calls, and within a catalog mostly in record
        // order.
        homeCategories();
        homeContents();
        musicCategories();
        musicContents();
        themes();
        fontContents();
        return faults_;
    }

private:
    void fault(const std::string& where, const std::string& what) { faults_.push_back(where + ": " + what); }

    // A catalog's JSON, or nullopt after naming why there is none.
    std::optional<json> parsed(const std::string& relative, const std::string& text) {
        // Catches std::exception and not just the JSON library's own type, so other standard
        // errors from the parser also become a fault of this catalog instead of ending the run.
        try {
            return eng::parseJsonLimited(text);
        } catch (const std::exception& e) {
            fault(relative, std::string("is not JSON: ") + e.what());
            return std::nullopt;
        }
    }
    // For catalogs stored as plain JSON. An empty file is not "missing": it goes on to the parser,
    // which judges it.
    std::optional<json> plainCatalog(const std::string& relative) {
        const auto text = readFile(site_ / relative);
        if (!text) {
            fault(relative, "is missing");
            return std::nullopt;
        }
        return parsed(relative, *text);
    }
    // `which` describes the password in words for the fault message, so the password itself does
    // not appear in the output.
    std::optional<json> enciphered(const std::string& relative, const std::string& password, const char* which) {
        const auto text = readFile(site_ / relative);
        if (!text) {
            fault(relative, "is missing");
            return std::nullopt;
        }
        std::string plain;
        try {
            // Despite its name, encryptName is the deciphering direction here; the packer writes
            // with encipherWithPassword. If a wrong password yields garbage without an exception,
            // the parse below reports it as not JSON.
            plain = CryptoHelper::encryptName(*text, password);
        } catch (const std::exception&) {
            fault(relative, std::string("does not decipher with ") + which);
            return std::nullopt;
        }
        return parsed(relative, plain);
    }

    // The records of catalog array `key`; a missing key is an empty catalog ("{}" stands for one
    // whose content does not exist yet), anything else but an array of objects is a fault.
    std::vector<json> records(const std::string& relative, const json& catalog, const char* key) {
        if (!catalog.is_object()) {
            fault(relative, "is not a JSON object");
            return {};
        }
        if (!catalog.contains(key)) return {};
        const json& list = catalog.at(key);
        if (!list.is_array()) {
            fault(relative, std::string("\"") + key + "\" is not an array");
            return {};
        }
        std::vector<json> out;
        // A bad element is named by its zero-based position and left out, and the rest are still
        // checked: [{}, 5, {}] returns two records and one fault for element 1.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].is_object())
                out.push_back(list[i]);
            else
                fault(relative, std::string("\"") + key + "\" element " + std::to_string(i) + " is not an object");
        }
        return out;
    }

    // A plain string field of a record, or nullopt after naming the fault.
    std::optional<std::string> text(const std::string& relative, const std::string& record, const json& r,
                                    const char* key) {
        // The key is tested before at(), which throws on a missing key. An empty string passes as
        // a value.
        if (!r.contains(key) || !r.at(key).is_string()) {
            fault(relative, record + ": \"" + key + "\" is missing or not a string");
            return std::nullopt;
        }
        return r.at(key).get<std::string>();
    }
    // An enciphered field of a record, deciphered with the names password.
    std::optional<std::string> name(const std::string& relative, const std::string& record, const json& r,
                                    const char* key) {
        const auto cipher = text(relative, record, r, key);
        // text() has already recorded why there is no value, so nothing is added here; a second
        // fault would repeat the first.
        if (!cipher) return std::nullopt;
        try {
            return CryptoHelper::encryptName(*cipher, keys_.test_pass);
        } catch (const std::exception&) {
            fault(relative, record + ": \"" + key + "\" does not decipher");
            return std::nullopt;
        }
    }
    // The file `folder/name` that a catalog names; its absence (or a name that is no plain
    // file name) is a fault. True when it is there.
    bool named(const std::string& relative, const std::string& record, const std::string& what,
               const std::string& folder, const std::string& fileName) {
        // This test must come before the path is joined: fs::path's "/" operator drops the left
        // side when the right side is absolute, so an unchecked name could lead out of the site
        // folder.
        if (!SafePath::isSafeSegment(fileName)) {
            fault(relative, record + ": " + what + " '" + fileName + "' is not a plain file name");
            return false;
        }
        // A folder with the right name does not count as the file.
        if (!fs::is_regular_file(site_ / folder / fileName)) {
            fault(relative, record + ": " + what + " " + folder + "/" + fileName + " is missing");
            return false;
        }
        return true;
    }

    // A plain catalog of categories under `key` (`what`, e.g. "music category"), each with a
    // name and the icon in `iconFolder` that its "image" names.
    void categories(const std::string& relative, const char* key, const std::string& what,
                    const std::string& iconFolder) {
        const auto catalog = plainCatalog(relative);
        if (!catalog) return;
        for (const json& r : records(relative, *catalog, key)) {
            // Without a name the record is labelled "?" and its icon is still checked, so one run
            // shows both faults.
            const auto categoryName = text(relative, "a " + what, r, "name");
            const std::string record = what + " '" + categoryName.value_or("?") + "'";
            if (const auto icon = text(relative, record, r, "image"))
                named(relative, record, "icon", iconFolder, *icon);
        }
    }

    void homeCategories() {
        categories("uploads/json/homecategory.json", "HOME_CATEGORY", "category", "images/thumbs/home_category_thumb");
    }

    // Checks the records one by one, then compares the names of all templates with each other,
    // which needs the complete list.
    void homeContents() {
        const std::string relative = "uploads/json/homecontents.json";
        const auto catalog = enciphered(relative, keys_.homeContent_json_DecriptPass, "the home content password");
        if (!catalog) return;
        // What the second pass needs of a record: its label for the message and the two deciphered
        // names.
        struct Template {
            std::string record, asset, zip;
        };
        std::vector<Template> templates;
        for (const json& r : records(relative, *catalog, "HOME_CONTENT")) {
            const auto title = name(relative, "a template", r, "name");
            const std::string record = "template '" + title.value_or("?") + "'";
            // The values of these two fields are not used; the calls are made for the fault they
            // record when a field is missing or does not decipher.
            name(relative, record, r, "category");
            name(relative, record, r, "android_crc");
            if (const auto thumb = name(relative, record, r, "image"))
                named(relative, record, "thumbnail", "images/home_contents", *thumb);
            // One asset name leads to two files, the preview video and the asset package, in
            // different folders. The package is loaded only if its file exists, so an absent one
            // gives one fault and not two.
            const auto asset = name(relative, record, r, "android_asset");
            if (asset) {
                named(relative, record, "preview video", "uploads/previewvideo/home_contents", *asset);
                if (named(relative, record, "asset package", "uploads/android/magic_contents", *asset))
                    assetPackage("uploads/android/magic_contents/" + *asset, *asset);
            }
            const auto zip = name(relative, record, r, "audio");
            if (zip && named(relative, record, "template package", "uploads/music/music_contents", *zip))
                templatePackage("uploads/music/music_contents/" + *zip);
            // Both names must be known to take part in the clash check, but the files themselves
            // need not exist.
            if (asset && zip) templates.push_back({record, *asset, *zip});
        }
        // Previews and installed templates share one folder on the device.
        std::set<std::string> previews;
        // All preview names are collected before any comparison, because a package may clash with
        // the preview of a later template or of its own. With an asset "party", a package
        // "party.zip" unpacks into "party" and is a fault, while "party_package.zip" gives
        // "party_package" and is not.
        for (auto& t : templates) previews.insert(t.asset);
        for (auto& t : templates)
            if (previews.count(folderOfPackage(t.zip)))
                fault(relative, t.record + ": template package '" + t.zip + "' unpacks into the folder '" +
                                    folderOfPackage(t.zip) + "', which is a preview video's name");
    }

    void musicCategories() {
        categories("uploads/json/musiccategory.json", "MUSIC_CATEGORY", "music category", "images/music_category");
    }

    // Music packages are only checked for being there; unlike template packages they are not
    // opened.
    void musicContents() {
        const std::string relative = "uploads/json/musiccontents.json";
        const auto catalog = enciphered(relative, keys_.homeContent_json_DecriptPass, "the home content password");
        if (!catalog) return;
        for (const json& r : records(relative, *catalog, "MUSIC_CONTENT")) {
            const auto title = name(relative, "a track", r, "name");
            const std::string record = "track '" + title.value_or("?") + "'";
            name(relative, record, r, "category");
            if (const auto zip = name(relative, record, r, "zip"))
                named(relative, record, "music package", "uploads/music/music_contents", *zip);
        }
    }

    // The theme catalogs (plain JSON, as the app caches them): magic category icons, and each
    // theme's thumbnail and asset package, which must load and hold the theme's object.
    void themes() {
        categories("uploads/json/magiccategory.json", "MAGIC_CATEGORY", "magic category", "images/magic_category");
        // One row per theme catalog. `folder` serves the paths and the messages alike: "magic"
        // gives "images/magic_contents", "uploads/android/magic_contents" and the label "magic
        // theme".
        struct Kind {
            const char *catalog, *key, *thumbKey, *folder;
        };
        for (const Kind& kind :
             {Kind{"uploads/json/magiccontents.json", "MAGIC_CONTENT", "magic_thumbnail", "magic"},
              Kind{"uploads/json/lyricscontents.json", "LYRICS_CONTENT", "lyrics_thumbnail", "lyrics"}}) {
            const std::string relative = kind.catalog, folder = kind.folder;
            const auto catalog = plainCatalog(relative);
            if (!catalog) continue;
            for (const json& r : records(relative, *catalog, kind.key)) {
                // Theme fields are plain strings, so they are read with text() and not with
                // name(), which would try to decipher them.
                const auto asset = text(relative, "a " + folder + " theme", r, "android_velto_asset");
                const std::string record = folder + " theme '" + asset.value_or("?") + "'";
                text(relative, record, r, "android_velto_crc");
                if (const auto thumb = text(relative, record, r, kind.thumbKey))
                    named(relative, record, "thumbnail", "images/" + folder + "_contents", *thumb);
                if (asset &&
                    named(relative, record, "asset package", "uploads/android/" + folder + "_contents", *asset))
                    assetPackage("uploads/android/" + folder + "_contents/" + *asset, *asset);
            }
        }
    }

    // A template package: a zip whose "system_log.json" names, enciphered, the lyrics file and
    // the music file of each "MUSIC_CONTENT" element, all inside the zip.
    void templatePackage(const std::string& relative) {
        // Entry name to content, with the whole zip held in memory.
        std::map<std::string, std::string> entries;
        try {
            // The caller has already found the file. If it still cannot be opened, empty text is
            // passed on and the zip reader decides what to make of it.
            entries = platform::ZipReader::readAll(readFile(site_ / relative).value_or(""), relative, {});
        } catch (const std::exception& e) {
            fault(relative, std::string("is not a readable zip: ") + e.what());
            return;
        }
        const auto manifest = entries.find("system_log.json");
        if (manifest == entries.end()) {
            fault(relative, "holds no system_log.json");
            return;
        }
        const std::string where = relative + " system_log.json";
        json document;
        try {
            document = eng::parseJsonLimited(manifest->second);
        } catch (const std::exception& e) {
            fault(where, std::string("is not JSON: ") + e.what());
            return;
        }
        // The order of these tests matters: on a non-const document, operator[] with a key throws
        // for most non-objects and inserts a null for a missing key, so is_object() and contains()
        // must come first.
        if (!document.is_object() || !document.contains("MUSIC_CONTENT") || !document["MUSIC_CONTENT"].is_array() ||
            document["MUSIC_CONTENT"].empty()) {
            fault(where, "has no \"MUSIC_CONTENT\" element");
            return;
        }
        for (const json& element : document["MUSIC_CONTENT"]) {
            // Each `continue` below moves to the next key, not the next element, so one element
            // can yield a fault for both files.
            for (const char* key : {"music_json_file", "music_mp3_file"}) {
                if (!element.is_object() || !element.contains(key) || !element.at(key).is_string()) {
                    fault(where, std::string("\"") + key + "\" is missing");
                    continue;
                }
                std::string file;
                try {
                    file = CryptoHelper::encryptName(element.at(key).get<std::string>(), keys_.test_pass);
                } catch (const std::exception&) {
                    fault(where, std::string("\"") + key + "\" does not decipher");
                    continue;
                }
                // The manifest holds the name enciphered while the zip entry carries it plain, so
                // they are compared after deciphering. Only the entry's presence is checked, not
                // whether the lyrics decipher or the music plays.
                if (!entries.count(file))
                    fault(where, std::string("\"") + key + "\" names '" + file + "', which the zip does not hold");
            }
        }
    }

    // The font catalog: each record names a font package that loads and holds a font of its
    // own name, with its licence text beside it, and maybe its sample picture beside the package.
    void fontContents() {
        const std::string relative = "uploads/json/fontcontents.json";
        const auto catalog = enciphered(relative, keys_.beatEffect_json_DecriptPass, "the font catalog password");
        if (!catalog) return;
        for (const json& r : records(relative, *catalog, "FONT_CONTENT")) {
            const auto asset = text(relative, "a font", r, "android_asset");
            if (!asset) continue;
            const std::string record = "font '" + *asset + "'";
            text(relative, record, r, "android_crc");
            // The sample picture is optional; a record that names one names a file that is there.
            if (r.contains("android_thumbnail"))
                if (const auto sample = text(relative, record, r, "android_thumbnail"))
                    named(relative, record, "sample picture", "uploads/android/font_contents", *sample);
            if (named(relative, record, "font package", "uploads/android/font_contents", *asset))
                fontPackage("uploads/android/font_contents/" + *asset, *asset);
        }
    }
    // The package at `relative`, loaded; a fault and null when it does not load.
    std::shared_ptr<eng::AssetPackage> loadedPackage(const std::string& relative) {
        // The package's objects go into the running engine's scene: it must run before the load
        // starts, not only once the first frame is asked for.
        engine();
        auto request = eng::AssetPackage::loadFromFile(site_ / relative);
        // The worker reads the package; the frames finish it on the main thread.
        while (!request->isDone()) {
            engine().runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto package = request->package();
        if (!package) fault(relative, "does not load: " + request->error());
        return package;
    }

    void fontPackage(const std::string& relative, const std::string& fontName) {
        const auto package = loadedPackage(relative);
        if (!package) return;
        if (package->font(fontName).empty()) fault(relative, "holds no font named '" + fontName + "'");
        package->unload(false);
        // The licence text is looked up in the raw archive, so the file is read a second time, as
        // a zip, after the engine's package is unloaded.
        try {
            const auto entries = platform::ZipReader::readAll(readFile(site_ / relative).value_or(""), relative, {});
            if (!entries.count("LICENSE.txt")) fault(relative, "carries no LICENSE.txt");
        } catch (const std::exception& e) {
            fault(relative, std::string("is not a zip: ") + e.what());
        }
    }

    // An asset package loads and holds the object of its own name.
    void assetPackage(const std::string& relative, const std::string& objectName) {
        const auto package = loadedPackage(relative);
        if (!package) return;
        // Absence is tested before loading, so that a package without the object and an object
        // that fails to load give different faults.
        if (!package->contains(objectName)) {
            fault(relative, "holds no object named '" + objectName + "'");
        } else {
            // `taken` lives only in this block, so its hold on the object ends before the package
            // is unloaded and the last frame runs. Declaring it further out would keep it alive
            // through both.
            const auto taken = package->loadObject(objectName);
            if (!taken->object())
                fault(relative, "object '" + objectName + "' does not load: " + taken->error());
            else if (taken->object()->name != objectName)
                fault(relative, "object '" + objectName + "' is named '" + taken->object()->name + "'");
        }
        package->unload(false);
        engine().runFrame();  // the taken object goes
    }

    // Uses the engine that is already running, if there is one, and otherwise builds one on first
    // need and keeps it for later packages. A site with no package to load never creates one.
    eng::Engine& engine() {
        if (eng::Engine* running = eng::Engine::current()) return *running;
        if (!engine_) {
            eng::EngineOptions options;
            // loadedPackage does its own waiting between frames.
            options.paced = false;
            engine_ = std::make_unique<eng::Engine>(options);
        }
        return *engine_;
    }

    fs::path site_;
    // The same settings type the packer enciphers with, so both sides take their passwords from
    // one place.
    ConstSettings keys_;
    std::vector<std::string> faults_;
    // Null while no engine of its own was needed. As the last member it is destroyed first, before
    // the other fields.
    std::unique_ptr<eng::Engine> engine_;
};

}  // namespace

// A fresh object per call, so faults never carry over between sites. An engine it created ends
// with it, after the fault list has been copied out.
std::vector<std::string> SiteVerifier::verify(const fs::path& site) { return Verification(site).run(); }

}  // namespace tools
