/*
 * Builds paths below the data root: the list of start-up folders, a folder's own path, and file
 * paths inside a folder, which go through SafePath.
 */
#include "content/DataFolders.h"

#include "content/Const.h"
#include "content/SafePath.h"

const std::vector<std::string>& DataFolders::startupFolders() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> folders{kTestData,
                                                  kHomeData,
                                                  kHomeDataVideo,
                                                  kHomeDataAudio,
                                                  kVideoThumbnail,
                                                  kMagicEffects,
                                                  kMagicEffectsThumbnail,
                                                  kBeatEffectsThumbnail,
                                                  kBeats,
                                                  kFonts,
                                                  kMagic,
                                                  kBeatEffects};
    return folders;
}

// The root is read on each call, so a path built before start-up has chosen it holds just the
// folder part.
std::string DataFolders::path(const char* folder) { return Const::appDataStorePath + folder; }

// Callers must check for an empty result before using the path.
std::optional<std::string> DataFolders::file(const char* folder, std::string_view name, std::string_view what) {
    return SafePath::join(path(folder), name, what);
}

std::optional<std::string> DataFolders::cacheFileFor(const char* folder, std::string_view address) {
    return SafePath::cacheFileFor(path(folder), address);
}
