/*
 * Turns the text of a manifest into a PackageManifest, or throws PackageError at the first thing
 * found wrong. parse() checks the document's shape and format number, then reads the sections one
 * after another, passing names and files through a Checker, which builds each error from the
 * package's label and a JSON pointer to the bad spot. File names are checked and normalised as
 * text only; whether the package holds such a file is not looked at here. Nothing is kept between
 * calls, and a failed parse hands out no half-filled manifest.
 */
#include "engine/packages/PackageManifest.h"

#include <nlohmann/json.hpp>

#include "engine/JsonReader.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace eng {

namespace {

using json = nlohmann::json;

// Carries the label so that a check needs only the value and its place. `where` is a JSON pointer,
// empty for the whole document; callers escape the names they put into it with pointerKey().
class Checker {
public:
    explicit Checker(std::string label) : label_(std::move(label)) {}
    // Being [[noreturn]], it lets the code after a failed check rely on what was checked. With
    // label "a.zip" and where "/name" the message starts "a.zip: manifest.json: /name: ".
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw PackageError(label_ + ": " + PackageManifest::kFileName + ": " + (where.empty() ? "" : where + ": ") +
                           what);
    }
    // Makes a misspelt key an error instead of a setting silently ignored. Call it after object(),
    // since it takes the members of `j` as named keys.
    void onlyKeys(const json& j, const std::set<std::string>& keys, const std::string& where) const {
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) fail(where + "/" + k, "unknown key '" + k + "'");
    }
    // Returns the same reference it was given, not a copy, so a loop can run over items() of the
    // result while the document lives.
    const json& object(const json& j, const std::string& where) const {
        if (!j.is_object()) fail(where, "expected an object");
        return j;
    }
    // A file inside the package, normalised as the zip's entry names are ("./a//b" is "a/b").
    std::string file(const json& j, const std::string& where) const {
        if (!j.is_string() || j.get<std::string>().empty()) fail(where, "expected the name of a file in the package");
        const std::string name = j.get<std::string>();
        // A colon is refused anywhere in the name, which rules out drive prefixes such as "C:" as
        // well as URLs.
        if (name.front() == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
            fail(where, "'" + name + "' is not a path inside the package");
        std::string out;
        std::size_t start = 0;
        // `<=` lets the loop meet the empty segment after a trailing slash, where substr() at
        // size() is still valid: "a/" gives "a". The last segment sets start to size() + 1, which
        // ends the loop.
        while (start <= name.size()) {
            std::size_t end = name.find('/', start);
            if (end == std::string::npos) end = name.size();
            const std::string segment = name.substr(start, end - start);
            start = end + 1;
            if (segment.empty() || segment == ".") continue;
            // Refused wherever it stands, even if the path would stay inside: "a/../b" fails too.
            if (segment == "..") fail(where, "'" + name + "' leads outside the package");
            out += (out.empty() ? "" : "/") + segment;
        }
        // Reached by names made only of dots and slashes, such as "." or "./".
        if (out.empty()) fail(where, "'" + name + "' names no file");
        return out;
    }
    void plainName(const std::string& name, const std::string& where) const {
        if (!PackageManifest::isPlainName(name))
            fail(where, "'" + name + "' is not a plain name (letters, digits, '_', '-', '.')");
    }

private:
    std::string label_;
};

// Escapes a key for use in a JSON pointer: "a/b~c" becomes "a~1b~0c". Going character by character
// keeps the '~' of an escape from being escaped again.
std::string pointerKey(const std::string& key) {
    std::string out;
    for (char c : key) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return out;
}

}  // namespace

bool PackageManifest::isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The cast matters: isalnum() is undefined for a negative char, which bytes of UTF-8 text can
    // be.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

PackageManifest PackageManifest::parse(const std::string& text, const std::string& label) {
    const Checker check(label);
    json doc;
    try {
        doc = parseJsonLimited(text);
    } catch (const json::exception& e) {  // a syntax error, too deep, or a number out of range
        check.fail("", std::string("not valid JSON (") + e.what() + ")");
    }
    check.object(doc, "");
    check.onlyKeys(doc, {"format", "name", "objects", "dependencies", "resources"}, "");

    // contains() has to come first, because operator[] on this non-const document would add a
    // missing key as null. A format written as 1.0 is a floating-point number and is refused.
    if (!doc.contains("format") || !doc["format"].is_number_integer())
        check.fail("/format", "expected the format number");
    // Compared as the number written (a huge unsigned one must not wrap to a small one).
    const auto& written = doc["format"];
    const bool isUnsigned = written.is_number_unsigned();
    // Only the variable that matches the number's kind is used below; the other is a placeholder
    // 0. The parser stores 2 as unsigned and -1 as signed, so 2 fails the first test below and -1
    // the second.
    const unsigned long long unsignedFormat = isUnsigned ? written.get<unsigned long long>() : 0;
    const long long signedFormat = isUnsigned ? 0 : written.get<long long>();
    if (isUnsigned ? unsignedFormat > static_cast<unsigned long long>(kFormat) : signedFormat > kFormat)
        check.fail("/format", "format " + written.dump() + " is not supported: it is newer than this engine reads (" +
                                  std::to_string(kFormat) + ")");
    if (isUnsigned ? unsignedFormat < 1 : signedFormat < 1)
        check.fail("/format", "format " + written.dump() + " is not supported (formats start at 1)");

    PackageManifest m;
    if (!doc.contains("name") || !doc["name"].is_string()) check.fail("/name", "expected the package's name");
    m.name = doc["name"].get<std::string>();
    check.plainName(m.name, "/name");

    // The section is required but may be an empty object. Object names can hold any characters,
    // unlike package and resource names, so only an empty one is refused.
    if (!doc.contains("objects")) check.fail("/objects", "expected the package's objects");
    for (auto& [name, file] : check.object(doc["objects"], "/objects").items()) {
        const std::string where = "/objects/" + pointerKey(name);
        if (name.empty()) check.fail(where, "an object needs a name");
        m.objects[name] = check.file(file, where);
    }

    if (doc.contains("dependencies")) {
        const json& deps = doc["dependencies"];
        if (!deps.is_array()) check.fail("/dependencies", "expected an array of package names");
        for (std::size_t i = 0; i < deps.size(); ++i) {
            const std::string where = "/dependencies/" + std::to_string(i);
            if (!deps[i].is_string()) check.fail(where, "expected a package name");
            const std::string dep = deps[i].get<std::string>();
            check.plainName(dep, where);
            // Catches only a direct self-reference; a cycle through other packages cannot be seen
            // from one manifest. Order and repeated names are kept as written.
            if (dep == m.name) check.fail(where, "a package cannot depend on itself");
            m.dependencies.push_back(dep);
        }
    }

    if (doc.contains("resources")) {
        const json& res = check.object(doc["resources"], "/resources");
        check.onlyKeys(res, {"textures", "fonts", "audio", "animations"}, "/resources");
        // One set for all four kinds: a texture "logo" and a font "logo" in the same package are
        // an error.
        std::set<std::string> seen;
        // Checks and claims a resource name, then returns its pointer for the messages about its
        // value. Call it once per entry, as a second call with the same name fails.
        auto named = [&](const std::string& kind, const std::string& name) {
            const std::string where = "/resources/" + kind + "/" + pointerKey(name);
            check.plainName(name, where);
            if (!seen.insert(name).second)
                check.fail(where, "a second resource named '" + name + "' (names are shared by all kinds)");
            return where;
        };
        if (res.contains("textures"))
            for (auto& [name, v] : check.object(res["textures"], "/resources/textures").items()) {
                const std::string where = named("textures", name);
                TextureEntry t;
                // A plain string is the short form for a texture without a border; the object form
                // may add one.
                if (v.is_string()) {
                    t.file = check.file(v, where);
                } else {
                    check.object(v, where);
                    check.onlyKeys(v, {"file", "border"}, where);
                    // `v` is const here, and operator[] on a const object must not be asked for a
                    // missing key.
                    if (!v.contains("file")) check.fail(where + "/file", "expected the picture's file");
                    t.file = check.file(v["file"], where + "/file");
                    if (v.contains("border")) {
                        const json& b = v["border"];
                        // The order of the tests counts: size and elements are looked at only once
                        // the value is known to be an array, and `x >= 0` only for numbers.
                        if (!b.is_array() || b.size() != 4 ||
                            !std::all_of(b.begin(), b.end(), [](const json& x) { return x.is_number() && x >= 0; }))
                            check.fail(where + "/border",
                                       "expected [left, bottom, right, top] in pixels, none negative");
                        t.border = {b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>()};
                    }
                }
                m.textures[name] = t;
            }
        if (res.contains("fonts"))
            for (auto& [name, v] : check.object(res["fonts"], "/resources/fonts").items())
                m.fonts[name] = check.file(v, named("fonts", name));
        if (res.contains("audio"))
            for (auto& [name, v] : check.object(res["audio"], "/resources/audio").items())
                m.audio[name] = check.file(v, named("audio", name));
        if (res.contains("animations"))
            for (auto& [name, v] : check.object(res["animations"], "/resources/animations").items())
                m.animations[name] = check.file(v, named("animations", name));
    }
    return m;
}

}  // namespace eng
