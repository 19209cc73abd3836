/*
 * Makes, recognises and clears temporary names beside a target, and uses one to replace a file as
 * a whole. temporarySibling writes the name format and temporaryOwner reads it back, so the two
 * must change together. removeAbandonedTemporaries takes the process id from a name and looks in
 * /proc to see whether its maker still runs.
 */
#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace platform {

namespace {
constexpr std::string_view kPartMark = ".part-";

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// True when a process with this id runs a program whose name begins with the prefix. The name is
// the kernel's (the executable's file name as it was started), readable for any user's process.
bool runsProgram(long pid, std::string_view prefix) {
    // A process that is gone has no such file, so getline fails and the answer is false. Linux
    // cuts this name to 15 characters, so a longer prefix cannot match.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

std::filesystem::path temporarySibling(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    // The same folder means the same file system, which rename needs. For "a.zip" in process 812
    // the first name is ".a.zip.part-812-0".
    return target.parent_path() / ("." + target.filename().string() + std::string(kPartMark) +
                                   std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

std::optional<long> temporaryOwner(std::string_view name) {
    // Searched from the end, because the target's own name may contain the mark. In
    // ".a.zip.part-812-0" the mark is at 6, the tail is "812-0" and the id is 812. A mark before
    // position 2 would leave no target name.
    const std::size_t mark = name.rfind(kPartMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return std::nullopt;
    const std::string_view tail = name.substr(mark + kPartMark.size());
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || !allDigits(tail.substr(0, dash)) || !allDigits(tail.substr(dash + 1)))
        return std::nullopt;
    long pid = 0;
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + dash, pid);
    // Digits too many for a long pass allDigits but fail here.
    if (ec != std::errc() || end != tail.data() + dash || pid <= 0) return std::nullopt;
    return pid;
}

std::vector<std::filesystem::path> removeAbandonedTemporaries(const std::filesystem::path& folder,
                                                              std::string_view programPrefix) {
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // An error ends the loop without throwing, and what was removed up to then is still returned.
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path path = it->path();
        const auto owner = temporaryOwner(path.filename().string());
        if (!owner || runsProgram(*owner, programPrefix)) continue;
        std::error_code removeError;
        // A symbolic link of that name goes itself; what it points to is left alone.
        if (std::filesystem::remove_all(path, removeError) > 0 && !removeError) removed.push_back(path);
    }
    return removed;
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const auto tmp = temporarySibling(target);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(tmp.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted
        // by a signal is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close and unlink can overwrite errno.
            const int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error(tmp.string() + ": " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    // The flush comes before the rename, so that the target's name does not pass to data that has
    // not reached the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error(tmp.string() + ": " + std::strerror(err));
    }
    // rename replaces an existing target in one step.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error(target.string() + ": " + std::strerror(err));
    }
}

}  // namespace platform
