/*
 * Looks up each folder in a fixed order: an override held in the platform context, then the XDG
 * setting, then a default under HOME. HOME is read only when a default or a "$HOME" prefix needs
 * it, so leaving it unset throws only on those paths. Only the private folder is created; the
 * other getters return a path that may not exist.
 */
#include "platform/HostFolders.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {
// Unset and empty variables look the same to callers.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path home() {
    const std::string h = env("HOME");
    if (h.empty()) throw std::runtime_error("HOME is not set");
    return h;
}

// XDG_PICTURES_DIR from the environment, then from user-dirs.dirs.
std::string xdgPicturesSetting() {
    if (auto v = env("XDG_PICTURES_DIR"); !v.empty()) return v;
    const std::string config = env("XDG_CONFIG_HOME");
    const fs::path file = (config.empty() ? home() / ".config" : fs::path(config)) / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    // If the file cannot be opened, the loop is skipped and the result is empty.
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // With HOME=/home/a, "$HOME/Pics" keeps "/Pics" after the five characters and becomes
        // "/home/a/Pics".
        if (v.rfind("$HOME", 0) == 0) v = home().string() + v.substr(5);
        return v;
    }
    return {};
}
}  // namespace

fs::path HostFolders::persistentDataPath() {
    if (state().persistent) return *state().persistent;
    const std::string data = env("XDG_DATA_HOME");
    return (data.empty() ? home() / ".local" / "share" : fs::path(data)) / "glimmora";
}

void HostFolders::setPersistentDataPath(fs::path p) { state().persistent = std::move(p); }

fs::path HostFolders::privateDir(const std::string& name) {
    const fs::path dir = state().privateDir ? *state().privateDir : persistentDataPath() / ("app_" + name);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories also returns false for a folder that already exists, so ec and the path
    // itself decide success.
    if (ec || !fs::is_directory(dir))
        throw std::runtime_error("private folder " + dir.string() +
                                 " cannot be made: " + (ec ? ec.message() : std::string("not a folder")));
    return fs::absolute(dir);
}

void HostFolders::setPrivateDirOverride(fs::path p) { state().privateDir = std::move(p); }

fs::path HostFolders::picturesDir() {
    if (state().pictures) return fs::absolute(*state().pictures);
    const std::string v = xdgPicturesSetting();
    return v.empty() ? home() / "Pictures" : fs::path(v);
}

void HostFolders::setPicturesDir(fs::path p) { state().pictures = std::move(p); }

}  // namespace platform
