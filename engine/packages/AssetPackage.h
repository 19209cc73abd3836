#pragma once
// An asset package loaded from a ".velto3d" file: named objects (scene-format trees) and the
// textures, fonts, audio clips, animation clips and animator controllers they use, data only (the format is in
// README.md).
//
// - AssetPackage::loadFromFile(file) (or PackageCache::load) gives a request that routines
//   co_await; reading and decoding run on a worker.
// - loadObject(name, parent) instantiates the named object in the engine's scene, on the main
//   thread, at once; the request it gives is done when it returns (awaiting it goes on at once).
//   A failure (no such object, an unknown component type or field) leaves nothing in the scene.
// - unload(keepTakenObjects): the package lets go of its decoded data. With true, the objects
//   already taken keep working (their textures and fonts stay alive with them); with false they
//   are destroyed, and the package's textures, clips and fonts freed.
//
// While a package is loaded its resources answer "package:NAME/RESOURCE" (sprites and textures
// through SpriteLibrary, fonts through FontLibrary, clips and controllers through
// AnimationAssets), and it answers its dependencies' lookups.
// One package of a name is loaded at a time. Main thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Texture2D.h"
#include "engine/media/AudioClip.h"
#include "engine/packages/AssetPackageRequest.h"
#include "engine/packages/JsonPlace.h"
#include "engine/packages/PackageContents.h"

namespace eng {

class Font;

// The object that loadObject instantiated, or why none was.
class PackageObjectRequest {
public:
    bool isDone() const { return true; }
    const std::string& error() const { return error_; }
    GameObject* object() const { return object_.get(); }

private:
    friend class AssetPackage;
    std::string error_;
    Ref<GameObject> object_;
};

class AssetPackage {
public:
    static std::shared_ptr<AssetPackageRequest> loadFromFile(const std::filesystem::path& file);
    // The loaded package of that name, or null.
    static std::shared_ptr<AssetPackage> loaded(const std::string& name);
    static std::vector<std::shared_ptr<AssetPackage>> allLoaded();

    const std::string& name() const { return name_; }
    const std::filesystem::path& file() const { return file_; }
    bool isLoaded() const { return loaded_; }
    std::vector<std::string> objectNames() const;
    bool contains(const std::string& objectName) const { return objectTexts_.count(objectName) > 0; }

    std::shared_ptr<PackageObjectRequest> loadObject(const std::string& objectName, GameObject* parent = nullptr);

    // Resources by their name in the manifest; null (empty) when there is none.
    std::shared_ptr<Texture2D> texture(const std::string& resource) const;
    std::shared_ptr<Sprite> sprite(const std::string& resource) const;
    // The value for Text::font that draws with the package's font.
    std::string font(const std::string& resource) const;
    std::shared_ptr<AudioClip> audioClip(const std::string& resource) const;
    std::shared_ptr<AnimationClip> animationClip(const std::string& resource) const;
    std::shared_ptr<AnimatorController> animatorController(const std::string& resource) const;

    void unload(bool keepTakenObjects);

private:
    friend class AssetPackageRequest;
    AssetPackage() = default;
    // The main thread's part of loading; throws PackageError. Registers the package.
    static std::shared_ptr<AssetPackage> finish(const std::filesystem::path& file,
                                                std::shared_ptr<PackageContents> contents);
    bool holds(const std::string& resource) const;
    std::string resolveName(const std::string& value, const std::string& where) const;
    void resolveNames(nlohmann::json& j, JsonPlace& place, const std::string& label) const;
    std::string labelOf(const std::string& objectName) const;

    std::string name_;
    std::filesystem::path file_;
    bool loaded_ = false;
    std::vector<std::string> dependencies_;
    std::map<std::string, std::string> objectFiles_;  // object -> its file inside the package
    std::map<std::string, std::string> objectTexts_;  // with "package:" names made whole
    std::map<std::string, std::shared_ptr<Sprite>> sprites_;
    std::map<std::string, std::shared_ptr<Font>> fonts_;
    std::map<std::string, std::shared_ptr<AudioClip>> audio_;
    std::map<std::string, std::shared_ptr<AnimationClip>> clips_;
    std::map<std::string, std::shared_ptr<AnimatorController>> controllers_;
    std::vector<Ref<GameObject>> taken_;
};

}  // namespace eng
