#pragma once
// Sprites by name, made once and shared. The UI's simple pictures are drawn by code so that the
// app ships no image files for them:
//
//   "white"          a plain white square (what an Image without a sprite shows)
//   "round:R"        a white rounded rectangle with corner radius R pixels, for sliced images
//   "circle:D"       a white disc of diameter D pixels
//   "ring:D"         a white circle outline of diameter D pixels
//   "icon:NAME"      a white line icon, 96 × 96: search, menu, back, close, play, pause, plus,
//                    photo, music, check, share, trash, star, download, text, magic, beat, home,
//                    video, mail, info
//   "gradient:up"    white, fading to transparent towards the top ("gradient:down": the bottom)
//   "package:P/N"    the texture N of the loaded asset package P (engine/packages answers these;
//                    they are not cached here, so they go with their package)
//   anything else    a PNG or JPEG file below the resources folder (e.g. "ui/logo.png")
//
// The drawn sprites share one atlas texture, so that a screen of them goes out in few draw calls.
// Unknown names and unreadable files give a clear log line and no sprite.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/EngineContext.h"
#include "engine/Texture2D.h"

namespace eng {

class SpriteLibrary {
public:
    static std::shared_ptr<Sprite> get(const std::string& name);
    static std::shared_ptr<Texture2D> texture(const std::string& name);
    // The name that texture() answered `t` for; empty when it did not come from here.
    static std::string nameOf(const Texture2D& t);
    // Where file sprites are looked up when no engine runs (tests); normally the engine's.
    static void setResourcesDir(std::filesystem::path dir) { state().resourcesOverride = std::move(dir); }
    // Answers the "package:" names (installed by the asset packages; null: none are known).
    using PackageSprites = std::function<std::shared_ptr<Sprite>(const std::string& name)>;
    static void setPackageSprites(PackageSprites answer) { state().packageSprites = std::move(answer); }
    static void clear() {
        State& s = state();
        s.cache.clear();
        s.textures.clear();
        s.atlas.reset();
        s.shelfX = s.shelfY = s.shelfHeight = 0;
    }

private:
    static std::shared_ptr<Sprite> make(const std::string& name);
    // Copies a drawn picture into the atlas; false when it does not fit.
    static bool pack(Sprite& sprite, const Texture2D& picture, int inset);
    struct State {
        std::shared_ptr<Texture2D> atlas;
        int shelfX = 0, shelfY = 0, shelfHeight = 0;
        std::map<std::string, std::shared_ptr<Sprite>> cache;
        std::map<std::string, std::shared_ptr<Texture2D>> textures;
        std::filesystem::path resourcesOverride;
        PackageSprites packageSprites;
    };
    static State& state() { return EngineContext::currentState<State>(); }
};

}  // namespace eng
