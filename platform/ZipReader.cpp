#include "platform/ZipReader.h"
#include "platform/LogText.h"

#include <zip.h>

#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

class Failure {
public:
    explicit Failure(std::string label) : label_(std::move(label)) {}
    [[noreturn]] void archive(const std::string& what) const { throw ZipError("zip " + label_ + ": " + what); }
    [[noreturn]] void entry(const std::string& name, const std::string& what) const {
        throw ZipError("zip " + label_ + ": entry \"" + printable(name) + "\": " + what);
    }

private:
    std::string label_;
};

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Why a name is refused, or nullopt with the normalised name in `out`.
std::optional<std::string> refusalOfName(const std::string& name, std::string& out) {
    if (name.empty()) return "empty name";
    if (name.front() == '/') return "absolute path";
    if (name.find('\\') != std::string::npos) return "backslash in the name (a Windows path)";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string segment = name.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") return "\"..\" in the path";
        if (out.empty() && segment.size() >= 2 && std::isalpha(static_cast<unsigned char>(segment[0])) &&
            segment[1] == ':')
            return "drive letter in the path";
        out += (out.empty() ? "" : "/") + segment;
    }
    if (out.empty()) return "names no file or folder";
    return std::nullopt;
}

}  // namespace

std::map<std::string, std::string> ZipReader::readAll(std::string_view bytes, const std::string& label,
                                                      const Limits& limits) {
    const Failure fail(label);
    if (bytes.empty()) fail.archive("not a zip archive (empty file)");

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail.archive("cannot read: " + text);
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail.archive("not a zip archive: " + text);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) fail.archive("cannot read the table of entries");
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        fail.archive("holds " + std::to_string(count) + " entries, more than the limit of " +
                     std::to_string(limits.maxEntries));

    std::map<std::string, std::string> files;
    std::uint64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) || !stat.name)
            fail.archive("cannot read entry " + std::to_string(index) + ": " + zip_strerror(archive.get()));
        const std::string raw = stat.name;
        std::string name;
        if (const auto refusal = refusalOfName(raw, name)) fail.entry(raw, *refusal);
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            fail.entry(raw, "encrypted entries are not supported");

        bool isFolder = raw.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) != 0)
            fail.entry(raw, std::string("cannot read its attributes: ") + zip_strerror(archive.get()));
        if (system == ZIP_OPSYS_UNIX) {
            const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
            if (type == S_IFLNK) fail.entry(raw, "is a symbolic link");
            if (type == S_IFDIR)
                isFolder = true;
            else if (type != 0 && type != S_IFREG)
                fail.entry(raw, "is neither a file nor a folder");
        }
        if (isFolder) continue;
        if (files.count(name)) fail.entry(raw, "a second entry of the name \"" + printable(name) + "\"");
        if (!(stat.valid & ZIP_STAT_SIZE)) fail.entry(raw, "declares no size");
        if (stat.size > limits.maxEntryBytes)
            fail.entry(raw, "declares " + std::to_string(stat.size) + " bytes, more than the limit of " +
                                std::to_string(limits.maxEntryBytes));
        // total never exceeds the limit, so the subtraction cannot wrap.
        if (stat.size > limits.maxTotalBytes - total)
            fail.archive("holds more than the limit of " + std::to_string(limits.maxTotalBytes) +
                         " uncompressed bytes");

        std::unique_ptr<zip_file_t, EntryCloser> stream(zip_fopen_index(archive.get(), index, 0));
        if (!stream) fail.entry(raw, std::string("cannot read: ") + zip_strerror(archive.get()));
        std::string data;
        data.reserve(static_cast<std::size_t>(stat.size));
        for (;;) {
            const zip_int64_t got = zip_fread(stream.get(), buffer.data(), buffer.size());
            if (got < 0) fail.entry(raw, std::string("damaged data: ") + zip_file_strerror(stream.get()));
            if (got == 0) break;
            if (static_cast<std::uint64_t>(got) > stat.size - data.size())
                fail.entry(raw, "holds more data than the " + std::to_string(stat.size) + " bytes it declares");
            data.append(buffer.data(), static_cast<std::size_t>(got));
        }
        if (data.size() != stat.size)
            fail.entry(raw, "ends after " + std::to_string(data.size()) + " of the " + std::to_string(stat.size) +
                                " bytes it declares");
        total += data.size();
        files.emplace(name, std::move(data));
    }
    return files;
}

}  // namespace platform
