/*
 * Turns the unpacked files of a package into checked and decoded contents, without touching the
 * scene or the registry of loaded packages. The manifest is parsed first and drives the rest: only
 * files it names are looked at, in the order pictures, fonts, sounds, animations, objects. A check
 * that fails throws a PackageError with the package, the file and the reason, which ends the whole
 * decode. "package:" names inside object trees stay as written, since AssetPackage::finish()
 * resolves them later against the loaded packages.
 */
#include "engine/packages/PackageContents.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <span>

#include <unistd.h>

#include "engine/JsonReader.h"
#include "engine/packages/JsonPlace.h"
#include "platform/AudioDecoder.h"
#include "platform/ImageCodec.h"

namespace eng {

namespace {

using json = nlohmann::json;

// Being noreturn lets callers such as parseFile() end in it without a return value.
[[noreturn]] void fail(const std::string& label, const std::string& file, const std::string& what) {
    throw PackageError(label + ": " + file + ": " + what);
}

// A missing file is reported against the manifest, with the place that names it as owner. The
// reference returned points into the map and lasts as long as the map does.
const std::string& entry(const std::map<std::string, std::string>& files, const std::string& label,
                         const std::string& owner, const std::string& file) {
    auto it = files.find(file);
    if (it == files.end()) fail(label, PackageManifest::kFileName, owner + ": no file '" + file + "' in the package");
    return it->second;
}

// Reads up to four bytes, highest first; the caller checks that they are in range. Bytes 0x01 0x2C
// give 1, then 256 + 44 = 300. The cast to unsigned char keeps a byte such as 0xFF from being
// widened as a negative number.
std::uint32_t bigEndian(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The size a PNG or JPEG declares, read from its header before anything is decoded; {0, 0} when
// the header cannot tell (the decoder then reports what is wrong).
std::pair<std::uint32_t, std::uint32_t> declaredSize(const std::string& b) {
    // A PNG has 8 signature bytes, a 4-byte chunk length and "IHDR" at 12, then the width at 16
    // and the height at 20, so 24 bytes are enough.
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0)
        return {bigEndian(b, 16, 4), bigEndian(b, 20, 4)};
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
        return {0, 0};
    std::size_t i = 2;
    // Walks the JPEG segments up to the frame header. A turn needs two marker bytes and two length
    // bytes, and either returns or moves i forward, so the loop ends.
    while (i + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[i]) != 0xFF) return {0, 0};
        const unsigned marker = static_cast<unsigned char>(b[i + 1]);
        // Padding before a marker may repeat 0xFF; one step forward makes the next 0xFF the
        // possible start of the marker.
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        const std::uint32_t length = bigEndian(b, i + 2, 2);
        // 0xC0 to 0xCF start a frame, except C4, C8 and CC, which lie in the range but carry no
        // picture size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After marker, length and one precision byte come the height at i + 5 and the width
            // at i + 7, ending at i + 9. The height is stored first, so the two are swapped on
            // return.
            if (i + 9 > b.size()) return {0, 0};
            return {bigEndian(b, i + 7, 2), bigEndian(b, i + 5, 2)};
        }
        // The length counts its own two bytes, so anything below 2 is malformed.
        if (length < 2) return {0, 0};
        // Skips the marker and the segment: at i = 2 with length 16, the next marker is at 20.
        i += 2 + length;
    }
    return {0, 0};
}

// The audio decoder reads files: the clip's bytes go to a private temporary file that is
// removed whatever happens.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& bytes) {
        static std::atomic<unsigned> counter{0};
        // Process id and counter together keep names apart between processes and between decodes
        // running at once in this one; the counter is atomic for the latter.
        path_ = std::filesystem::temp_directory_path() /
                ("glimmora-package-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".mp3");
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Tested after close(), since buffered bytes may fail only when flushed. The destructor
        // does not run when a constructor throws, so the partial file is removed here.
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
            throw std::runtime_error("cannot write a temporary file for decoding");
        }
    }
    ~TemporaryFile() {
        // The error_code form is used because a destructor must not throw; a failed removal is
        // ignored.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    // A copy would remove the file while the other object still uses it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A quick test of the leading tag only; the font is parsed in AssetPackage::finish().
bool looksLikeFont(const std::string& b) {
    if (b.size() < 12) return false;
    const std::string tag = b.substr(0, 4);
    // The first tag begins with a zero byte, so its length is given; without it the string would
    // end before the first character.
    return tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" || tag == "ttcf";
}

// Object files are self-contained trees: a prefab instance would read a file from the disk.
// `objects` is an "objects" or "children" array; place is where it sits.
void refusePrefabs(const json& objects, JsonPlace& place, const std::string& label, const std::string& file) {
    if (!objects.is_array()) return;  // the scene reader reports the shape
    if (place.depth() >= static_cast<std::size_t>(kJsonMaxDepth))
        fail(label, file, place.text() + ": nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    // Static because the place keeps a pointer to the key, which must still be valid when text()
    // is called deeper down.
    static const std::string kChildren = "children";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const json& o = objects[i];
        if (!o.is_object()) continue;
        place.enterIndex(i);
        // Refused at any level reached through "children", with the place in the message, such as
        // "/objects/0/children/3".
        if (o.contains("prefab"))
            fail(label, file, place.text() + ": prefab instances are not allowed inside a package");
        if (auto children = o.find(kChildren); children != o.end()) {
            place.enterKey(kChildren);
            refusePrefabs(*children, place, label, file);
            place.leave();
        }
        place.leave();
    }
}

// Turns the JSON library's exceptions into a PackageError that names the file.
json parseFile(const std::string& text, const std::string& label, const std::string& file) {
    try {
        return parseJsonLimited(text);
    } catch (const json::exception& e) {  // a syntax error, too deep, or a number out of range
        fail(label, file, std::string("not valid JSON (") + e.what() + ")");
    }
}

}  // namespace

std::shared_ptr<PackageContents> PackageContents::decode(const std::map<std::string, std::string>& files,
                                                         const std::string& label, const DecodeSettings& settings,
                                                         const std::function<void(float)>& progress) {
    auto manifestIt = files.find(PackageManifest::kFileName);
    if (manifestIt == files.end())
        throw PackageError(label + ": no " + std::string(PackageManifest::kFileName) + " in the package");
    auto out = std::make_shared<PackageContents>();
    out->manifest = PackageManifest::parse(manifestIt->second, label);
    const PackageManifest& m = out->manifest;

    // Each resource and object counts as one step, whatever its size: 3 textures, 1 font and 1
    // object make 5, so progress is 0.2 after the first.
    const std::size_t total =
        m.textures.size() + m.fonts.size() + m.audio.size() + m.animations.size() + m.objects.size();
    std::size_t done = 0;
    auto step = [&] { progress(total ? static_cast<float>(++done) / static_cast<float>(total) : 1.0f); };

    // The pictures' declared sizes together, before any is decoded; the decoded sizes are
    // counted again below (a header may not tell).
    std::uint64_t declaredPixels = 0;
    for (auto& [name, t] : m.textures) {
        const auto [w, h] = declaredSize(entry(files, label, "/resources/textures/" + name, t.file));
        // Widened before multiplying: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits.
        declaredPixels += std::uint64_t{w} * h;
    }
    auto overBudget = [&](std::uint64_t pixels, const std::string& file) {
        fail(label, file,
             "the package's pictures come to " + std::to_string(pixels) + " pixels, more than the " +
                 std::to_string(kMaxPackagePixels) + " a package may hold");
    };
    if (declaredPixels > kMaxPackagePixels) overBudget(declaredPixels, PackageManifest::kFileName);
    std::uint64_t decodedPixels = 0;

    for (auto& [name, t] : m.textures) {
        const std::string& bytes = entry(files, label, "/resources/textures/" + name, t.file);
        const auto [w, h] = declaredSize(bytes);
        auto tooLarge = [&](std::uint32_t width, std::uint32_t height) {
            return width > kMaxTextureSide || height > kMaxTextureSide;
        };
        // Refuses a huge picture before memory is spent on decoding it. A size of {0, 0} passes
        // and is left to the decoder and the check after it.
        if (tooLarge(w, h))
            fail(label, t.file,
                 std::to_string(w) + " x " + std::to_string(h) + " pixels, larger than the " +
                     std::to_string(kMaxTextureSide) + " x " + std::to_string(kMaxTextureSide) + " a package may hold");
        platform::Image image;
        try {
            image = platform::decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        } catch (const platform::ImageError& e) {
            fail(label, t.file, std::string("not a picture: ") + e.what());
        }
        if (tooLarge(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height)))
            fail(label, t.file, "larger than " + std::to_string(kMaxTextureSide) + " pixels a side");
        decodedPixels += static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
        if (decodedPixels > kMaxPackagePixels) overBudget(decodedPixels, t.file);
        const SpriteBorder& b = t.border;
        // Opposite borders may meet but not overlap: on a picture 64 wide, 32 + 32 passes and 40 +
        // 30 is refused.
        if (b.left + b.right > static_cast<float>(image.width) || b.bottom + b.top > static_cast<float>(image.height))
            fail(label, PackageManifest::kFileName, "/resources/textures/" + name + "/border: wider than the picture");
        // The pixels are moved, not copied. The whole name given here also becomes the sprite's
        // name in AssetPackage::finish().
        auto texture = std::make_shared<Texture2D>(image.width, image.height, std::move(image.rgba),
                                                   "package:" + m.name + "/" + name);
        out->textures[name] = std::move(texture);
        step();
    }
    for (auto& [name, file] : m.fonts) {
        const std::string& bytes = entry(files, label, "/resources/fonts/" + name, file);
        if (!looksLikeFont(bytes)) fail(label, file, "not a TrueType or OpenType font");
        // Copied because the files are const here; finish() moves this copy on into the font.
        out->fonts[name] = bytes;
        step();
    }
    for (auto& [name, file] : m.audio) {
        const std::string& bytes = entry(files, label, "/resources/audio/" + name, file);
        try {
            // Has to stay in scope until the decoder has returned, as its destructor removes the
            // file.
            const TemporaryFile temp(bytes);
            platform::DecodedAudio decoded =
                platform::decodeAudioFile(temp.path(), settings.audioRate, settings.audioChannels);
            // Channels and rate are taken from the decoded result rather than from the settings
            // asked for, so they match the samples.
            out->audio[name] =
                AudioClip::fromSamples(name, std::move(decoded.samples), decoded.channels, decoded.sampleRate);
        } catch (const std::exception& e) {
            fail(label, file, std::string("not a sound: ") + e.what());
        }
        step();
    }
    for (auto& [name, file] : m.animations) {
        const std::string& text = entry(files, label, "/resources/animations/" + name, file);
        json doc = parseFile(text, label, file);
        // Exactly one member is allowed, so a document without "clip" must hold "controller",
        // which the isClip branch below relies on.
        if (!doc.is_object() || doc.size() != 1 || !(doc.contains("clip") || doc.contains("controller")))
            fail(label, file, "expected {\"clip\": {...}} or {\"controller\": {...}}");
        const std::string assetName = "package:" + m.name + "/" + name;
        const bool isClip = doc.contains("clip");
        try {
            if (isClip) {
                auto clip = AnimationClip::fromJson(doc["clip"]);
                clip->assetName = assetName;
                out->clips[name] = std::move(clip);
            } else {
                auto controller = AnimatorController::fromJson(doc["controller"]);
                controller->assetName = assetName;
                out->controllers[name] = std::move(controller);
            }
        } catch (const FieldError& e) {
            // fromJson() is given only the inner value, so the outer member is put in front of its
            // message.
            fail(label, file, std::string(isClip ? "/clip: " : "/controller: ") + e.what());
        }
        step();
    }
    for (auto& [name, file] : m.objects) {
        const std::string& text = entry(files, label, "/objects/" + name, file);
        json doc = parseFile(text, label, file);
        // A document of another shape is let through here; the trial read in
        // AssetPackage::finish() deals with it.
        if (doc.is_object() && doc.contains("objects")) {
            static const std::string kObjects = "objects";
            JsonPlace place;
            // Starts the place at "/objects". The matching leave() is not needed, as the place
            // ends with this block.
            place.enterKey(kObjects);
            refusePrefabs(doc[kObjects], place, label, file);
        }
        // Kept as a tree rather than text, so that finish() can rewrite names in it without
        // parsing again.
        out->objects[name] = std::move(doc);
        step();
    }
    return out;
}

}  // namespace eng
