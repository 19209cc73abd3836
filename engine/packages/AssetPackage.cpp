/*
 * Turns decoded package contents into a registered package on the main thread, then answers
 * lookups in it, instantiates its objects and lets go of it all again. finish() builds sprites and
 * fonts, rewrites the "package:" names in the object trees to whole ones, registers the package
 * and reads its objects once as a trial. The registry is the state shared by all packages: the
 * sprite and animation lookups find a package there by name, so it has to be registered before its
 * objects are read. loadObject() reads the stored text again for each instance, and unload()
 * leaves the registry before the data is dropped.
 */
#include "engine/packages/AssetPackage.h"

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "engine/EngineContext.h"
#include "engine/JsonReader.h"
#include "engine/SceneFile.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/render/Font.h"
#include "engine/ui/SpriteLibrary.h"

namespace eng {

namespace {

constexpr std::string_view kPrefix = "package:";

// Loaded packages by name. The pointer held here keeps a package alive until unload(), even when
// the caller drops its own.
struct Registry {
    std::map<std::string, std::shared_ptr<AssetPackage>> loaded;
};
Registry& registry() { return EngineContext::currentState<Registry>(); }

// "package:P/N" names: the sprite N of the loaded package P.
std::shared_ptr<Sprite> packageSprite(const std::string& value) {
    // The prefix is cut off unchecked, so the value must start with it. "package:magic/star"
    // leaves "magic/star": package "magic", sprite "star".
    const std::string rest = value.substr(kPrefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return nullptr;
    auto package = AssetPackage::loaded(rest.substr(0, slash));
    // Only the first slash divides, so a resource name may hold slashes itself: "ui/icons/star" is
    // the resource "icons/star" of "ui".
    return package ? package->sprite(rest.substr(slash + 1)) : nullptr;
}

// The owner and resource of a whole "package:P/N" name; empty when it is not one.
std::pair<std::string, std::string> splitName(const std::string& value) {
    if (!value.starts_with(kPrefix)) return {};
    const std::string rest = value.substr(kPrefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return {};
    return {rest.substr(0, slash), rest.substr(slash + 1)};
}

// Null at each step that fails: not a whole name, an empty owner, a package that is not loaded, or
// no such clip.
std::shared_ptr<AnimationClip> packageClip(const std::string& value) {
    auto [owner, resource] = splitName(value);
    auto package = owner.empty() ? nullptr : AssetPackage::loaded(owner);
    return package ? package->animationClip(resource) : nullptr;
}

std::shared_ptr<AnimatorController> packageController(const std::string& value) {
    auto [owner, resource] = splitName(value);
    auto package = owner.empty() ? nullptr : AssetPackage::loaded(owner);
    return package ? package->animatorController(resource) : nullptr;
}

// Throws instead of returning null, so that finish() stops before it builds anything and
// loadObject() reports it as its error. The file serves only the message.
Scene& engineScene(const std::filesystem::path& file) {
    Engine* engine = Engine::current();
    if (!engine) throw PackageError(file.string() + ": no engine runs to hold the package's objects");
    return engine->scene();
}

// The one spelling of a whole name, "package:magic/title". FontLibrary's add and remove, font()
// and resolveName() all go through it, so a change here has to suit them together.
std::string fontKey(const std::string& package, const std::string& resource) {
    return std::string(kPrefix) + package + "/" + resource;
}

}  // namespace

// Hands over neither stored data nor a callback, so the request reads the file itself and nothing
// is kept for a cache.
std::shared_ptr<AssetPackageRequest> AssetPackage::loadFromFile(const std::filesystem::path& file) {
    return AssetPackageRequest::start(file, {}, nullptr);
}

std::shared_ptr<AssetPackage> AssetPackage::loaded(const std::string& name) {
    auto& all = registry().loaded;
    auto it = all.find(name);
    return it == all.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AssetPackage>> AssetPackage::allLoaded() {
    std::vector<std::shared_ptr<AssetPackage>> out;
    for (auto& [name, p] : registry().loaded) out.push_back(p);
    return out;
}

std::vector<std::string> AssetPackage::objectNames() const {
    std::vector<std::string> out;
    for (auto& [name, text] : objectTexts_) out.push_back(name);
    return out;
}

// The prefix for error messages: package file, then the object's file inside it, or the object's
// name when no file is recorded.
std::string AssetPackage::labelOf(const std::string& objectName) const {
    auto it = objectFiles_.find(objectName);
    return file_.string() + ": " + (it == objectFiles_.end() ? objectName : it->second);
}

// A name counts whichever kind of resource it belongs to, since the walk over the object tree does
// not know what kind of value a string stands for.
bool AssetPackage::holds(const std::string& resource) const {
    return sprites_.count(resource) || fonts_.count(resource) || audio_.count(resource) || clips_.count(resource) ||
           controllers_.count(resource);
}

// "package:N" (this package, then its dependencies in order) or "package:P/N" (P: this package
// or one of its dependencies), made whole: "package:OWNER/N".
std::string AssetPackage::resolveName(const std::string& value, const std::string& where) const {
    const std::string rest = value.substr(kPrefix.size());
    const std::size_t slash = rest.find('/');
    std::vector<std::string> owners;
    std::string resource = rest;
    if (slash != std::string::npos) {
        owners.push_back(rest.substr(0, slash));
        resource = rest.substr(slash + 1);
        if (owners[0] != name_ &&
            std::find(dependencies_.begin(), dependencies_.end(), owners[0]) == dependencies_.end())
            throw PackageError(where + ": '" + value + "' names the package '" + owners[0] +
                               "', which this package does not depend on");
    } else {
        // A short name searches this package first. With "magic" depending on "base",
        // "package:star" becomes "package:magic/star" if magic holds a star, else
        // "package:base/star"; a package's own resource hides one of the same name in a
        // dependency.
        owners.push_back(name_);
        owners.insert(owners.end(), dependencies_.begin(), dependencies_.end());
    }
    for (auto& owner : owners) {
        // finish() resolves names before it registers the package, so a lookup of its own name
        // would find nothing; hence "this". For a dependency the raw pointer stays valid because
        // the registry holds the package.
        const AssetPackage* p = owner == name_ ? this : loaded(owner).get();
        if (p && p->holds(resource)) return fontKey(owner, resource);
    }
    throw PackageError(
        where + ": no resource '" + resource + "' in " +
        (slash == std::string::npos ? "the package or its dependencies" : "the package '" + owners[0] + "'"));
}

// Walks the tree with one place entry per level; the depth is checked before each descent (the
// depth-limited reader already holds trees to kJsonMaxDepth, so this only guards the recursion).
void AssetPackage::resolveNames(nlohmann::json& j, JsonPlace& place, const std::string& label) const {
    // Only string values are rewritten, in place; member keys stay as they are.
    if (j.is_string()) {
        if (j.get_ref<const std::string&>().starts_with(kPrefix))
            j = resolveName(j.get<std::string>(), label + ": " + place.text());
        return;
    }
    if (!j.is_structured()) return;
    if (place.depth() >= static_cast<std::size_t>(kJsonMaxDepth))
        throw PackageError(label + ": " + place.text() + ": nested deeper than " + std::to_string(kJsonMaxDepth) +
                           " levels");
    if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            place.enterIndex(i);
            resolveNames(j[i], place, label);
            place.leave();
        }
    } else {
        // The place keeps a pointer to the key, not a copy. That holds because the walk replaces
        // values but adds and removes no members.
        for (auto it = j.begin(); it != j.end(); ++it) {
            place.enterKey(it.key());
            resolveNames(it.value(), place, label);
            place.leave();
        }
    }
}

// Uses the contents up: font bytes are moved out and the object trees rewritten, so they serve one
// call only. A throw before the registration leaves the registry as it was.
std::shared_ptr<AssetPackage> AssetPackage::finish(const std::filesystem::path& file,
                                                   std::shared_ptr<PackageContents> contents) {
    const PackageManifest& m = contents->manifest;
    const std::string label = file.string();
    // The manifest's name decides, not the path, so a second file with the same name is refused,
    // as is the same file again while it is loaded.
    if (auto other = loaded(m.name))
        throw PackageError(label + ": the package '" + m.name + "' is already loaded (from " + other->file().string() +
                           ")");
    // Dependencies are not loaded from here; they must be in the registry already, because
    // resolveName() looks there for their resources.
    for (auto& dep : m.dependencies)
        if (!loaded(dep))
            throw PackageError(label + ": " + PackageManifest::kFileName + ": needs the package '" + dep +
                               "', which is not loaded");
    Scene& scene = engineScene(file);

    // The constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<AssetPackage> p(new AssetPackage());
    p->name_ = m.name;
    p->file_ = file;
    p->dependencies_ = m.dependencies;
    p->objectFiles_ = m.objects;
    for (auto& [name, texture] : contents->textures) {
        auto sprite = std::make_shared<Sprite>();
        sprite->texture = texture;
        sprite->name = texture->name();
        // at() finds the entry because decode() fills the textures from this same manifest map.
        sprite->border = m.textures.at(name).border;
        p->sprites_[name] = std::move(sprite);
    }
    for (auto& [name, bytes] : contents->fonts) {
        const std::string where = label + ": " + m.fonts.at(name);
        try {
            // The worker looked only at the first bytes of the font; this is where it is really
            // parsed, so a damaged file can still fail here.
            p->fonts_[name] = Font::loadFromMemory(std::move(bytes), where);
        } catch (const FontError& e) {
            throw PackageError(where + ": not a font (" + e.what() + ")");
        }
    }
    p->audio_ = contents->audio;
    p->clips_ = contents->clips;
    p->controllers_ = contents->controllers;
    // Names are made whole before the tree is turned into text, so later reads need not know which
    // package a short name came from.
    for (auto& [name, doc] : contents->objects) {
        JsonPlace place;
        p->resolveNames(doc, place, p->labelOf(name));
        p->objectTexts_[name] = doc.dump();
    }

    // A trial read of every object, with the package answering its names, so that the load
    // reports what the objects would fail on. The trial objects were never in the scene.
    SpriteLibrary::setPackageSprites(packageSprite);
    // These functions hold no package; they ask the registry at each call, so the same ones serve
    // all packages.
    AnimationAssets::setPackageLookup(packageClip, packageController);
    // Has to come before the trial read, whose objects may name this package's own resources.
    registry().loaded[p->name_] = p;
    try {
        for (auto& [name, text] : p->objectTexts_) {
            SceneDocument doc = SceneFile::readText(scene, text, p->labelOf(name));
            // loadObject() hands out a single object, so a file with none or several at the top is
            // refused now.
            if (doc.roots.size() != 1)
                throw PackageError(p->labelOf(name) + ": an object file must hold exactly one top object, not " +
                                   std::to_string(doc.roots.size()));
        }
    } catch (const std::exception& e) {
        // Takes the name out again, so that a failed load does not block the next one.
        registry().loaded.erase(p->name_);
        throw PackageError(e.what());
    }
    // Fonts are added only after the trial has passed, so the failure path above has no font keys
    // to remove.
    for (auto& [name, font] : p->fonts_) FontLibrary::add(fontKey(p->name_, name), font);
    p->loaded_ = true;
    spdlog::info(
        "asset package '{}' loaded from {}: {} objects, {} textures, {} fonts, {} audio clips, {} animation "
        "clips, {} animator controllers",
        p->name_, label, p->objectTexts_.size(), p->sprites_.size(), p->fonts_.size(), p->audio_.size(),
        p->clips_.size(), p->controllers_.size());
    return p;
}

// Failures end up in the request's error, not as exceptions. Each call reads the text anew, so two
// calls give two separate trees.
std::shared_ptr<PackageObjectRequest> AssetPackage::loadObject(const std::string& objectName, GameObject* parent) {
    auto request = std::shared_ptr<PackageObjectRequest>(new PackageObjectRequest());
    try {
        if (!loaded_) throw PackageError(file_.string() + ": the package '" + name_ + "' is unloaded");
        auto it = objectTexts_.find(objectName);
        if (it == objectTexts_.end()) {
            std::string names;
            for (auto& [n, t] : objectTexts_) names += (names.empty() ? "" : ", ") + n;
            throw PackageError(file_.string() + ": no object '" + objectName + "' in the package (it holds: " + names +
                               ")");
        }
        Scene& scene = engineScene(file_);
        SceneDocument doc = SceneFile::readText(scene, it->second, labelOf(objectName));
        if (doc.roots.size() != 1) throw PackageError(labelOf(objectName) + ": not exactly one top object");
        // Adopted only after the read and the check of the top object have passed, so a failure
        // there adds nothing to the scene.
        scene.adopt(doc.roots, parent);
        request->object_ = Ref<GameObject>(doc.roots[0]);
        // Remembered so that unload(false) can find and destroy it.
        taken_.push_back(request->object_);
    } catch (const std::exception& e) {
        request->error_ = e.what();
        spdlog::error("object '{}' not loaded from asset package: {}", objectName, request->error_);
    }
    return request;
}

// Textures are kept only through their sprites, so this goes by way of the sprite.
std::shared_ptr<Texture2D> AssetPackage::texture(const std::string& resource) const {
    auto s = sprite(resource);
    return s ? s->texture : nullptr;
}

std::shared_ptr<Sprite> AssetPackage::sprite(const std::string& resource) const {
    auto it = sprites_.find(resource);
    return it == sprites_.end() ? nullptr : it->second;
}

// Gives the key under which finish() added the font to FontLibrary, not the font itself.
std::string AssetPackage::font(const std::string& resource) const {
    return fonts_.count(resource) ? fontKey(name_, resource) : std::string();
}

std::shared_ptr<AudioClip> AssetPackage::audioClip(const std::string& resource) const {
    auto it = audio_.find(resource);
    return it == audio_.end() ? nullptr : it->second;
}

std::shared_ptr<AnimationClip> AssetPackage::animationClip(const std::string& resource) const {
    auto it = clips_.find(resource);
    return it == clips_.end() ? nullptr : it->second;
}

std::shared_ptr<AnimatorController> AssetPackage::animatorController(const std::string& resource) const {
    auto it = controllers_.find(resource);
    return it == controllers_.end() ? nullptr : it->second;
}

void AssetPackage::unload(bool keepTakenObjects) {
    // A second call does nothing, so unload(false) after unload(true) does not destroy the objects
    // that were kept.
    if (!loaded_) return;
    loaded_ = false;
    auto self = registry().loaded.find(name_);
    // The entry is erased only if it is this very package, not another one under the same name.
    if (self != registry().loaded.end() && self->second.get() == this) registry().loaded.erase(self);
    if (!keepTakenObjects) {
        // Objects go before the textures and clips they use, so none of them is left with a
        // destroyed resource. A Ref that no longer gives an object is skipped.
        if (Engine* engine = Engine::current())
            for (auto& taken : taken_)
                if (GameObject* obj = taken.get()) engine->scene().destroyImmediate(obj);
        // Destroyed outright, because others may still share the pointer and clearing the maps
        // would then free nothing.
        for (auto& [name, s] : sprites_) s->texture->destroy();
        for (auto& [name, clip] : audio_) clip->destroy();
        // Only done when the objects go too: a kept object names its font by this key and still
        // needs the entry.
        for (auto& [name, f] : fonts_) FontLibrary::remove(fontKey(name_, name));
    }
    // Taken objects (kept) hold their own references to what they use.
    objectTexts_.clear();
    sprites_.clear();
    fonts_.clear();
    audio_.clear();
    clips_.clear();
    controllers_.clear();
    taken_.clear();
    spdlog::info("asset package '{}' unloaded{}", name_, keepTakenObjects ? ", keeping the objects taken" : "");
}

}  // namespace eng
