/*
 * Keeps what earlier package loads read, so that a repeated load can start from memory. load()
 * looks up the normalised path, compares version and file stamp, and hands any match to
 * AssetPackageRequest::start; without a match it passes an empty source and a callback. The
 * callback stores what was read after the load has finished successfully, then trims to the
 * limits. Entries, settings and counters live together in one State taken from the current engine
 * context.
 */
#include "engine/packages/PackageCache.h"

#include <map>
#include <optional>

#include "engine/EngineContext.h"

namespace eng {

namespace {

struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp&) const = default;
};

struct Entry {
    std::uint32_t version = 0;
    FileStamp stamp;
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<const std::map<std::string, std::string>> files;
    std::uint64_t size = 0;
    std::uint64_t lastUse = 0;
};

struct State {
    bool compressed = false;
    std::uint64_t budget = PackageCache::kDefaultBudgetBytes;
    std::map<std::string, Entry> entries;
    std::uint64_t clock = 0;
    std::uint64_t hits = 0;
};
State& state() { return EngineContext::currentState<State>(); }

// Gives nothing if either query fails. load() then drops an entry under that path and stores no
// new one, because there is no stamp to compare later.
std::optional<FileStamp> stampOf(const std::filesystem::path& file) {
    std::error_code ec;
    FileStamp s;
    s.size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    s.modified = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return s;
}

std::uint64_t totalBytes() {
    std::uint64_t sum = 0;
    for (auto& [key, e] : state().entries) sum += e.size;
    return sum;
}

// Evicts by the lowest lastUse until both limits hold. With a budget of 100 and entries of 60
// (used at 1) and 50 (used at 2), the sum 110 removes the 60; a sum equal to the budget stays.
void trim() {
    State& s = state();
    while (!s.entries.empty() && (totalBytes() > s.budget || s.entries.size() > PackageCache::kMaxEntries)) {
        auto oldest = s.entries.begin();
        for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        s.entries.erase(oldest);
    }
}

}  // namespace

bool PackageCache::compressed() { return state().compressed; }
void PackageCache::setCompressed(bool on) { state().compressed = on; }
void PackageCache::setBudget(std::uint64_t bytes) {
    state().budget = bytes;
    trim();
}

std::shared_ptr<AssetPackageRequest> PackageCache::load(const std::filesystem::path& file, std::uint32_t version) {
    State& s = state();
    const std::string key = file.lexically_normal().string();
    // Taken before the read starts: if the file is rewritten meanwhile, its content is stored
    // under the older stamp and the next load sees a mismatch and reads again.
    const std::optional<FileStamp> stamp = stampOf(file);
    AssetPackageRequest::Stored from;
    if (auto it = s.entries.find(key); it != s.entries.end()) {
        if (stamp && it->second.version == version && it->second.stamp == *stamp) {
            from.bytes = it->second.bytes;
            from.files = it->second.files;
            it->second.lastUse = ++s.clock;
            ++s.hits;
        } else {
            s.entries.erase(it);
        }
    }
    const bool hit = from.bytes || from.files;
    return AssetPackageRequest::start(file, from, [key, version, stamp, hit](const AssetPackageRequest::Stored& got) {
        if (hit || !stamp) return;
        State& st = state();
        Entry e;
        e.version = version;
        e.stamp = *stamp;
        // The setting is read when the load finishes, and a hit takes whichever part the entry
        // holds, so switching storage leaves older entries usable.
        if (st.compressed) {
            e.bytes = got.bytes;
            e.size = got.bytes ? got.bytes->size() : 0;
        } else {
            e.files = got.files;
            for (auto& [name, data] : *got.files) e.size += name.size() + data.size();
        }
        e.lastUse = ++st.clock;
        // Refused before insertion: the new entry has the highest lastUse, so trim() would throw
        // out the others first and then this one too.
        if (e.size > st.budget) return;
        st.entries[key] = std::move(e);
        trim();
    });
}

bool PackageCache::clear() {
    state().entries.clear();
    return true;
}

std::size_t PackageCache::entryCount() { return state().entries.size(); }
std::uint64_t PackageCache::storedBytes() { return totalBytes(); }
std::uint64_t PackageCache::hits() { return state().hits; }

}  // namespace eng
