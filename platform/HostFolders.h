#pragma once
// The host's folders as the app sees them on the desktop:
// - the engine's persistent-data folder ($XDG_DATA_HOME/glimmora, ~/.local/share/glimmora);
// - private app folders by name, like a phone's private directories (persistent-data folder
//   + "/app_" + name), created when asked for; `--data-root` replaces the one of the app;
// - the public pictures folder (the XDG pictures folder, ~/Pictures when unset).
// Each can be overridden, which the command line and the tests do; overrides live in the current
// platform context, so a new engine starts without them.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/PlatformContext.h"

namespace platform {

class HostFolders {
public:
    static std::filesystem::path persistentDataPath();
    static void setPersistentDataPath(std::filesystem::path p);

    // The private folder of that name, created if missing. Throws std::runtime_error when it
    // cannot be made.
    static std::filesystem::path privateDir(const std::string& name);
    // Replaces every private folder's location by this exact path.
    static void setPrivateDirOverride(std::filesystem::path p);

    // The public pictures folder. Throws std::runtime_error when there is none to find.
    static std::filesystem::path picturesDir();
    static void setPicturesDir(std::filesystem::path p);

private:
    struct State {
        std::optional<std::filesystem::path> persistent, privateDir, pictures;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
};

}  // namespace platform
