/*
 * Turns an archive's table of entries into checked entries, one index at a time, for the code that
 * unpacks them. checkedEntryCount comes first and bounds the loop, then checkedEntry looks at the
 * name, the encryption and the Unix mode in that order and returns the path cut into segments.
 * Nothing is decompressed here. Each refusal leaves through ZipFailure, which throws, so code
 * after a failed check never runs and later lines rely on the earlier ones.
 */
#include "platform/ZipEntries.h"
#include "platform/LogText.h"

#include <sys/stat.h>

#include <cctype>
#include <optional>

namespace platform {

void ZipFailure::archive(const std::string& what) const { throw ZipError("zip " + label_ + ": " + what); }

void ZipFailure::entry(const std::string& name, const std::string& what) const {
    throw ZipError("zip " + label_ + ": entry \"" + printable(name) + "\": " + what);
}

namespace {

// Why an entry name cannot be used, or nullopt when it is a plain relative path (its segments in
// `segments`; empty and "." segments dropped).
std::optional<std::string> refusalOfName(const std::string& name, std::vector<std::string>& segments) {
    if (name.empty()) return "empty name";
    if (name.front() == '/') return "absolute path";
    if (name.find('\\') != std::string::npos) return "backslash in the name (a Windows path)";
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash ends in one empty segment, which is dropped:
    // "a/" gives "a", then an empty piece at 2, and start becomes 3.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string segment = name.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") return "\"..\" in the path";
        // Tested only while no segment is kept: "C:/x" and "./C:/x" are refused, "a/C:" passes.
        if (segments.empty() && segment.size() >= 2 && std::isalpha(static_cast<unsigned char>(segment[0])) &&
            segment[1] == ':') {
            return "drive letter in the path";
        }
        segments.push_back(segment);
    }
    if (segments.empty()) return "names no file or folder";
    return std::nullopt;
}

}  // namespace

zip_uint64_t checkedEntryCount(zip_t* archive, std::uint64_t maxEntries, const ZipFailure& fail) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) fail.archive("cannot read the table of entries");
    if (static_cast<std::uint64_t>(count) > maxEntries)
        fail.archive("holds " + std::to_string(count) + " entries, more than the limit of " +
                     std::to_string(maxEntries));
    return static_cast<zip_uint64_t>(count);
}

CheckedEntry checkedEntry(zip_t* archive, zip_uint64_t index, const ZipFailure& fail) {
    CheckedEntry entry;
    zip_stat_init(&entry.stat);
    if (zip_stat_index(archive, index, 0, &entry.stat) != 0 || !(entry.stat.valid & ZIP_STAT_NAME) || !entry.stat.name)
        fail.archive("cannot read entry " + std::to_string(index) + ": " + zip_strerror(archive));
    entry.name = entry.stat.name;
    if (const auto refusal = refusalOfName(entry.name, entry.segments)) fail.entry(entry.name, *refusal);
    if ((entry.stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && entry.stat.encryption_method != ZIP_EM_NONE)
        fail.entry(entry.name, "encrypted entries are not supported");

    // back() needs a name that is not empty, which refusalOfName has ensured.
    entry.isFolder = entry.name.back() == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        fail.entry(entry.name, std::string("cannot read its attributes: ") + zip_strerror(archive));
    if (system == ZIP_OPSYS_UNIX) {
        // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal
        // 120777, whose type bits say symlink. A type of 0 means none was recorded, and the
        // trailing slash alone decides.
        const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
        if (type == S_IFLNK) fail.entry(entry.name, "is a symbolic link");
        if (type == S_IFDIR)
            entry.isFolder = true;
        else if (type != 0 && type != S_IFREG)
            fail.entry(entry.name, "is neither a file nor a folder");
    }
    return entry;
}

}  // namespace platform
