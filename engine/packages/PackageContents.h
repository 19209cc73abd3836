#pragma once
// What a worker makes of a package's files: the manifest checked, every texture decoded, every
// font's bytes read, every audio clip decoded, every animation clip and controller read, every
// object file parsed. Nothing here touches the
// scene or the engine's state, so it runs off the main thread; AssetPackageRequest finishes the
// package on the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Texture2D.h"
#include "engine/animation/AnimatorController.h"
#include "engine/media/AudioClip.h"
#include "engine/packages/PackageManifest.h"

namespace eng {

struct PackageContents {
    // Larger pictures are refused before they are decoded.
    static constexpr int kMaxTextureSide = 4096;
    // All of a package's pictures together: two of the largest a package may hold, 128 MiB
    // decoded (RGBA). The site's templates and themes use under half a million pixels each, so
    // this leaves them far more than they need while a package, its zip and its pictures stay
    // within a few hundred MB. Checked on the declared sizes before anything is decoded.
    static constexpr std::uint64_t kMaxPackagePixels = 2ull * kMaxTextureSide * kMaxTextureSide;

    struct DecodeSettings {
        int audioRate = 48000;  // the output's, so that clips play sample for sample
        int audioChannels = 2;
    };

    PackageManifest manifest;
    std::map<std::string, std::shared_ptr<Texture2D>> textures;  // named "package:PACKAGE/NAME"
    std::map<std::string, std::string> fonts;                    // the font files' bytes
    std::map<std::string, std::shared_ptr<AudioClip>> audio;
    std::map<std::string, std::shared_ptr<AnimationClip>> clips;             // named "package:PACKAGE/NAME"
    std::map<std::string, std::shared_ptr<AnimatorController>> controllers;  // named "package:PACKAGE/NAME"
    std::map<std::string, nlohmann::json> objects;                           // the object files, parsed

    // The package's files by name (as the zip reader gives them). `label` is the package file.
    // `progress` goes from 0 to 1 as the resources are done. Throws PackageError.
    static std::shared_ptr<PackageContents> decode(const std::map<std::string, std::string>& files,
                                                   const std::string& label, const DecodeSettings& settings,
                                                   const std::function<void(float)>& progress);
};

}  // namespace eng
