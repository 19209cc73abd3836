#pragma once
// The folders under the data root, named once. Every app-private path is the data root followed
// by one of these (each begins with "/"), and a file in one of them is reached through file() or
// cacheFileFor(), which refuse a name that is not one plain path segment.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DataFolders {
public:
    DataFolders() = delete;

    // Catalog caches, thumbnails and icons of the home catalog and the music catalog.
    static constexpr const char* kTestData = "/00TestData/";
    // The cached home content catalog.
    static constexpr const char* kHomeData = "/00HomeData/";
    // Template preview videos and installed templates.
    static constexpr const char* kHomeDataVideo = "/00HomeData_Video/";
    // Installed music packages.
    static constexpr const char* kHomeDataAudio = "/00HomeData_Audio/";
    // One thumbnail per recorded video.
    static constexpr const char* kVideoThumbnail = "/VideoThumbnail/";
    // The cached magic-effect catalogs.
    static constexpr const char* kMagicEffects = "/MagicEffects/";
    // Theme icons; these two are created without a trailing separator and written with one.
    static constexpr const char* kMagicEffectsThumbnail = "/MagicEffects_Thumbnail";
    static constexpr const char* kBeatEffectsThumbnail = "/BeatEffects_Thumbnail";
    // Asset packages of lyrics themes.
    static constexpr const char* kBeats = "/beats/";
    // The cached font catalog and the font packages.
    static constexpr const char* kFonts = "/fonts/";
    // Asset packages of magic-effect themes and of templates.
    static constexpr const char* kMagic = "/magic/";
    // The cached lyrics theme catalog.
    static constexpr const char* kBeatEffects = "/BeatEffects/";

    // The folders start-up creates, in this order.
    static const std::vector<std::string>& startupFolders();

    // The data root followed by the folder.
    static std::string path(const char* folder);
    // The data root, the folder and the name, when the name is one plain segment; nullopt (and a
    // log line naming `what`) otherwise.
    static std::optional<std::string> file(const char* folder, std::string_view name, std::string_view what);
    // The cache file of an address in the folder: its last path segment, checked the same way.
    static std::optional<std::string> cacheFileFor(const char* folder, std::string_view address);
};
