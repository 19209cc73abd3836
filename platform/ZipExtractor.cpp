/*
 * Unpacks a zip archive below an existing destination folder, within limits on entries and bytes.
 * Work runs in two passes: the entry table is checked and filtered into a list first, then the
 * listed entries are unpacked in archive order, so a bad name or an excessive declared size is
 * reported before anything is written. Folders and files are opened relative to descriptors rather
 * than by full path, which keeps symlinks below the destination from redirecting a write. Failures
 * leave by exception through the shared failure object, and the descriptor, archive and stream
 * owners release what they hold on the way out. What was unpacked before a failure stays on disk.
 */
#include "platform/ZipExtractor.h"
#include "platform/LogText.h"
#include "platform/ZipEntries.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

using Failure = ZipFailure;

std::string errnoText(int error) { return std::strerror(error); }

// Sole owner of one descriptor; -1 means none. Moves leave the source at -1, so a descriptor is
// closed once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            // The descriptor held so far is closed before the new one is taken over; openFolders
            // relies on this to release each parent folder as it descends.
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports close()'s own error (a delayed write error shows up there).
    int close() {
        const int result = ::close(fd_);
        // Cleared even when close fails, so that the destructor does not close the same number
        // again after it may have been reused.
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

using Archive = ZipArchive;
using EntryStream = ZipEntryStream;

// One entry, checked and ready to unpack.
struct Entry {
    zip_uint64_t index = 0;
    std::string name;
    std::vector<std::string> segments;  // the relative path, one folder or file name each
    bool isDirectory = false;
    // Empty when the archive states no size; then only the total limit bounds the entry while it
    // is unpacked.
    std::optional<std::uint64_t> declaredSize;
};

// Reads the table of entries and checks all of it before anything is written.
std::string joined(const std::vector<std::string>& segments) {
    // The separator goes in only once something is there: {"a", "b.txt"} gives "a/b.txt", and no
    // segments give an empty string.
    std::string out;
    for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

std::vector<Entry> checkedEntries(zip_t* archive, const ZipExtractor::Limits& limits,
                                  const ZipExtractor::Wanted& wanted, const Failure& fail) {
    const zip_uint64_t count = checkedEntryCount(archive, limits.maxEntries, fail);
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::uint64_t declaredTotal = 0;
    for (zip_uint64_t index = 0; index < count; ++index) {
        // Runs before the filter, so an entry that fails its check rejects the archive even if the
        // caller did not want it.
        CheckedEntry checked = checkedEntry(archive, index, fail);
        const zip_stat_t& stat = checked.stat;
        Entry entry;
        entry.index = index;
        entry.name = std::move(checked.name);
        entry.segments = std::move(checked.segments);
        entry.isDirectory = checked.isFolder;
        // With a filter, folder entries are dropped; the folders that wanted files need are
        // created while unpacking. Skipped entries do not count towards the declared total. An
        // empty filter keeps everything.
        if (wanted && (entry.isDirectory || !wanted(joined(entry.segments)))) continue;

        if (stat.valid & ZIP_STAT_SIZE) {
            entry.declaredSize = stat.size;
            if (!entry.isDirectory) {
                // declaredTotal never exceeds the limit, so the subtraction cannot wrap.
                if (stat.size > limits.maxTotalBytes - declaredTotal) {
                    fail.archive("declares more than the limit of " + std::to_string(limits.maxTotalBytes) +
                                 " uncompressed bytes");
                }
                declaredTotal += stat.size;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Opens (creating where missing) the folders of `segments` below `root`, one level at a time and
// never through a symlink. Returns a descriptor of the last folder.
FileDescriptor openFolders(int root, const std::vector<std::string>& segments, std::size_t count, const Entry& entry,
                           const Failure& fail) {
    // A duplicate, because `current` closes what it holds on each step while the caller's root
    // must stay open for the next entry. With a count of 0 this duplicate is the result.
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) fail.entry(entry.name, "cannot open the destination folder: " + errnoText(errno));
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = segments[i].c_str();
        // EEXIST says only that the name is taken, perhaps by a file or a symlink; the open below,
        // with O_DIRECTORY and O_NOFOLLOW, decides whether it is a real folder.
        if (::mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) {
            fail.entry(entry.name, "cannot create folder \"" + printable(segments[i]) + "\": " + errnoText(errno));
        }
        FileDescriptor next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            fail.entry(entry.name, "\"" + printable(segments[i]) + "\" is not a folder: " + errnoText(errno));
        }
        current = std::move(next);
    }
    return current;
}

void writeAll(int fd, const char* data, std::size_t size, const Entry& entry, const Failure& fail) {
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop moves on by what was taken; an
        // interrupted call wrote nothing and is repeated.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail.entry(entry.name, "cannot write: " + errnoText(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void ZipExtractor::extract(const fs::path& zipFile, const fs::path& destFolder, const Limits& limits) {
    extract(zipFile, destFolder, limits, Wanted{});
}

void ZipExtractor::extract(const fs::path& zipFile, const fs::path& destFolder, const Limits& limits,
                           const Wanted& wanted) {
    const Failure fail(zipFile.string());

    std::error_code ec;
    if (!fs::is_regular_file(zipFile, ec)) fail.archive("not a file");
    // libzip takes an empty file for an empty archive; a real one holds at least its end record.
    if (fs::file_size(zipFile, ec) == 0 || ec) fail.archive("not a zip archive (empty file)");

    int openError = 0;
    Archive archive(zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        // Copied into a string before zip_error_fini, which may free the text.
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail.archive("cannot open: " + text);
    }

    // Must finish before the first folder is created: it is what lets a bad table fail with the
    // destination untouched.
    const std::vector<Entry> entries = checkedEntries(archive.get(), limits, wanted, fail);

    // The destination must already exist. It may itself be a symlink, since O_NOFOLLOW is applied
    // only to the names below it.
    FileDescriptor root(::open(destFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) fail.archive("cannot open destination folder " + destFolder.string() + ": " + errnoText(errno));

    std::vector<char> buffer(kChunk);
    std::uint64_t totalWritten = 0;
    for (const Entry& entry : entries) {
        if (entry.isDirectory) {
            openFolders(root.get(), entry.segments, entry.segments.size(), entry, fail);
            continue;
        }
        // All segments but the last are folders; the last is the file's name, so a file entry
        // needs at least one segment.
        const FileDescriptor folder = openFolders(root.get(), entry.segments, entry.segments.size() - 1, entry, fail);

        // Opened before the output file, so an entry that cannot be opened neither creates nor
        // truncates anything.
        EntryStream stream(zip_fopen_index(archive.get(), entry.index, 0));
        if (!stream) fail.entry(entry.name, std::string("cannot read: ") + zip_strerror(archive.get()));

        // An existing file is emptied and rewritten, so of two entries with the same path the
        // later one remains. A symlink in its place makes the open fail.
        FileDescriptor file(::openat(folder.get(), entry.segments.back().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid()) fail.entry(entry.name, "cannot create the file: " + errnoText(errno));

        std::uint64_t entryWritten = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(stream.get(), buffer.data(), buffer.size());
            if (got < 0) fail.entry(entry.name, std::string("damaged data: ") + zip_file_strerror(stream.get()));
            if (got == 0) break;
            // The limits are tested against the bytes still allowed, which cannot wrap because
            // earlier chunks passed the same test. With 100,000 bytes declared, a first chunk of
            // 65,536 leaves 34,464, and a second chunk of 40,000 is refused.
            const auto size = static_cast<std::uint64_t>(got);
            // Both checks come before the write, so no byte beyond a limit reaches the disk.
            if (entry.declaredSize && size > *entry.declaredSize - entryWritten) {
                fail.entry(entry.name,
                           "holds more data than the " + std::to_string(*entry.declaredSize) + " bytes it declares");
            }
            if (size > limits.maxTotalBytes - totalWritten) {
                fail.archive("unpacks to more than the limit of " + std::to_string(limits.maxTotalBytes) +
                             " bytes (at entry \"" + printable(entry.name) + "\")");
            }
            writeAll(file.get(), buffer.data(), static_cast<std::size_t>(got), entry, fail);
            entryWritten += size;
            totalWritten += size;
        }
        // Too much data was refused in the loop, so a mismatch here means the entry ended early.
        if (entry.declaredSize && entryWritten != *entry.declaredSize) {
            fail.entry(entry.name, "ends after " + std::to_string(entryWritten) + " of the " +
                                       std::to_string(*entry.declaredSize) + " bytes it declares");
        }
        // Closed explicitly because the destructor would drop the error, and a delayed write
        // failure would pass as success.
        if (const int error = file.close(); error != 0) fail.entry(entry.name, "cannot write: " + errnoText(error));
    }
}

// Applies the default limits and no filter.
void ZipExtractor::extract(const fs::path& zipFile, const fs::path& destFolder) {
    extract(zipFile, destFolder, Limits{});
}

}  // namespace platform
