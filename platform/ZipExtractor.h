#pragma once
// Unpacks a zip archive (stored and deflated entries, folders kept) into an existing folder, on
// libzip. Archives come from a server, so every entry is checked before a byte of it is written:
//
// - Entry names must be plain relative paths: no leading '/', no ".." segment, no backslash and
//   no drive letter ("C:"); empty and "." segments are dropped. Anything else is refused.
// - Only files and folders are unpacked: an entry whose Unix mode says symlink (or device, FIFO,
//   socket) is refused, as are encrypted entries.
// - Files are created by walking the destination with openat() and O_NOFOLLOW from a descriptor
//   of destFolder, so nothing is ever written outside it, even when destFolder already holds a
//   symlink of the same name.
// - Limits cap the number of entries and the total uncompressed size. The size cap is checked on
//   the declared sizes up front and again on the bytes actually written (a zip bomb can declare
//   small sizes); an entry that yields more bytes than it declares is refused too.
// - Data are streamed through one 64 KiB buffer; libzip checks each entry's CRC at its end.
//
// Any failure throws ZipError naming the archive and, where there is one, the entry. Entries
// unpacked before the failure stay where they are: the caller unpacks into a scratch folder and
// renames it into place only on success. Nothing is logged here; the message is meant for the
// caller's log line. Each call opens its own archive handle, so concurrent calls are safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZipExtractor {
public:
    struct Limits {
        std::uint64_t maxTotalBytes = 2ull << 30;  // uncompressed bytes of all entries together
        std::uint64_t maxEntries = 10000;
    };

    // Unpacks zipFile into destFolder, which must exist. Existing files of the same names are
    // replaced. Throws ZipError (see above).
    static void extract(const std::filesystem::path& zipFile, const std::filesystem::path& destFolder,
                        const Limits& limits);
    // Says which files to unpack, by their relative path with empty and "." segments dropped
    // ("a//./b" is "a/b"). Every entry is still checked; files not wanted are neither written nor
    // counted against the size limit, and folder entries are skipped (a wanted file's folders
    // are made for it).
    using Wanted = std::function<bool(const std::string& path)>;
    // Unpacks only the wanted files of zipFile into destFolder.
    static void extract(const std::filesystem::path& zipFile, const std::filesystem::path& destFolder,
                        const Limits& limits, const Wanted& wanted);
    // The same with the default Limits. (An overload rather than "= {}": a default argument of a
    // nested type with member initializers is refused inside its enclosing class.)
    static void extract(const std::filesystem::path& zipFile, const std::filesystem::path& destFolder);
};

}  // namespace platform
