#pragma once
// The checks that both zip readers (ZipExtractor onto disk, ZipReader into memory) make of an
// archive from a server before using an entry: its name must be a plain relative path, it may not
// be encrypted, and it must be a file or a folder (never a symlink, device, FIFO or socket).
// Used only inside platform/; failures throw ZipError naming the archive and the entry.

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ZipExtractor.h"

namespace platform {

class ZipFailure {
public:
    explicit ZipFailure(std::string label) : label_(std::move(label)) {}
    [[noreturn]] void archive(const std::string& what) const;
    [[noreturn]] void entry(const std::string& name, const std::string& what) const;

private:
    std::string label_;
};

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipEntryStream = std::unique_ptr<zip_file_t, ZipEntryCloser>;

// The number of entries, refused above maxEntries.
zip_uint64_t checkedEntryCount(zip_t* archive, std::uint64_t maxEntries, const ZipFailure& fail);

struct CheckedEntry {
    std::string name;                   // as the archive writes it
    std::vector<std::string> segments;  // the relative path, one folder or file name each
    bool isFolder = false;
    zip_stat_t stat;
};

// Entry `index` with its name, encryption and kind checked.
CheckedEntry checkedEntry(zip_t* archive, zip_uint64_t index, const ZipFailure& fail);

}  // namespace platform
