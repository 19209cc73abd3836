/*
 * Writes a zip under a ".part" name and renames it only once libzip has closed it, so a failure
 * before that leaves an earlier file of the final name untouched.
 */
#include "tools/ZipWriter.h"

#include <zip.h>

#include <stdexcept>

namespace tools {

namespace fs = std::filesystem;

void ZipWriter::write(const fs::path& file, const Entries& entries) {
    fs::create_directories(file.parent_path());
    const fs::path part = file.string() + ".part";
    int error = 0;
    zip_t* z = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("cannot create " + part.string());
    for (auto& [name, bytes] : entries) {
        // The 0 leaves the bytes with the caller: libzip reads them in zip_close(), so `entries`
        // must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive takes over the source only when the add succeeds, so here it is still
            // ours to free.
            zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("cannot add " + name + " to " + file.string());
        }
    }
    // A failed close leaves the archive open: discard it and whatever part reached the disk.
    if (zip_close(z) != 0) {
        zip_discard(z);
        std::error_code ec;
        fs::remove(part, ec);
        throw std::runtime_error("cannot write " + file.string());
    }
    fs::rename(part, file);
}

}  // namespace tools
