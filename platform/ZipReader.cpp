/*
 * Inflates an archive held in memory into a map from normalised path to content. The bytes become
 * a libzip source, the source becomes an archive, and each entry then passes the shared checks,
 * the size limits and a read loop before it enters the map. The map is returned only when all
 * entries have passed; a failure throws and the files read so far are dropped.
 */
#include "platform/ZipReader.h"
#include "platform/LogText.h"
#include "platform/ZipEntries.h"

#include <vector>

namespace platform {

std::map<std::string, std::string> ZipReader::readAll(std::string_view bytes, const std::string& label,
                                                      const Limits& limits) {
    const ZipFailure fail(label);
    if (bytes.empty()) fail.archive("not a zip archive (empty file)");

    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the caller: libzip reads them in place, so they must stay
    // unchanged until the archive is closed on return.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail.archive("cannot read: " + text);
    }
    ZipArchive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        // The archive takes over the source only when opening succeeds; after a failure it must be
        // freed here.
        zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail.archive("not a zip archive: " + text);
    }
    zip_error_fini(&error);

    const zip_uint64_t count = checkedEntryCount(archive.get(), limits.maxEntries, fail);
    std::map<std::string, std::string> files;
    std::uint64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    for (zip_uint64_t index = 0; index < count; ++index) {
        const CheckedEntry entry = checkedEntry(archive.get(), index, fail);
        const zip_stat_t& stat = entry.stat;
        const std::string& raw = entry.name;
        std::string name;
        for (const std::string& segment : entry.segments) name += (name.empty() ? "" : "/") + segment;
        if (entry.isFolder) continue;
        // Compared after normalising, so "a/b" and "a//b" clash. Folders were skipped above and
        // cannot clash.
        if (files.count(name)) fail.entry(raw, "a second entry of the name \"" + printable(name) + "\"");
        // The limits, the reserve and the read loop below all depend on this size.
        if (!(stat.valid & ZIP_STAT_SIZE)) fail.entry(raw, "declares no size");
        if (stat.size > limits.maxEntryBytes)
            fail.entry(raw, "declares " + std::to_string(stat.size) + " bytes, more than the limit of " +
                                std::to_string(limits.maxEntryBytes));
        // total never exceeds the limit, so the subtraction cannot wrap.
        if (stat.size > limits.maxTotalBytes - total)
            fail.archive("holds more than the limit of " + std::to_string(limits.maxTotalBytes) +
                         " uncompressed bytes");

        ZipEntryStream stream(zip_fopen_index(archive.get(), index, 0));
        if (!stream) fail.entry(raw, std::string("cannot read: ") + zip_strerror(archive.get()));
        std::string data;
        // Reserved only after both limits have passed, so a huge declared size cannot claim the
        // memory.
        data.reserve(static_cast<std::size_t>(stat.size));
        for (;;) {
            const zip_int64_t got = zip_fread(stream.get(), buffer.data(), buffer.size());
            if (got < 0) fail.entry(raw, std::string("damaged data: ") + zip_file_strerror(stream.get()));
            if (got == 0) break;
            // data never grows past stat.size, so the remainder cannot wrap.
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
