#pragma once
// Reads every file of a zip archive held in memory into memory, on libzip, with the checks of
// ZipExtractor for archives from a server:
//
// - Entry names must be plain relative paths: no leading '/', no ".." segment, no backslash, no
//   drive letter; empty and "." segments are dropped ("a//b/./c" reads as "a/b/c"). Two entries
//   that come to the same name are refused.
// - Only files and folders: symlink, device, FIFO and socket entries are refused, as are
//   encrypted ones. Folder entries give nothing.
// - Limits cap the number of entries, each file's size and the total size, checked on the
//   declared sizes first and again on the bytes actually inflated (an entry that yields more
//   than it declares, or less, is refused); libzip checks each entry's CRC at its end.
//
// Any failure throws ZipError naming the archive (by the label given) and, where there is one,
// the entry. Nothing is logged here. Safe to call from several threads at once.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/ZipExtractor.h"

namespace platform {

class ZipReader {
public:
    struct Limits {
        std::uint64_t maxEntries = 1000;
        std::uint64_t maxEntryBytes = 64ull << 20;
        std::uint64_t maxTotalBytes = 256ull << 20;
    };

    // The files of the archive `bytes`, by their normalised names. `label` names the archive in
    // errors (its file).
    static std::map<std::string, std::string> readAll(std::string_view bytes, const std::string& label,
                                                      const Limits& limits);
};

}  // namespace platform
