#pragma once
// Writing a whole file so that readers see either the old content or the new, never a part:
// the bytes go to a temporary file beside the target, are flushed, then renamed into place.
//
// Every temporary file or folder beside a target (downloads, unpacked packages, recordings, whole
// files) is named by one rule, ".NAME.part-PID-N": hidden, the target's name, the id of the
// process that made it and a counter. A process that is killed leaves its temporary behind; the
// id in the name tells a later run whether its maker still runs.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// Throws std::runtime_error (with the path and the system's reason) when it cannot write.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// A temporary path beside target, unique within this process.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

// The id of the process that made a temporary of that file name; nullopt for any other name.
std::optional<long> temporaryOwner(std::string_view fileName);

// Removes the temporary files and folders directly in `folder` whose maker no longer runs: no
// process has the id in the name, or the one that has it now is another program (its name does
// not begin with `programPrefix`, the id was reused). Returns what it removed; a folder that cannot
// be read yields nothing.
std::vector<std::filesystem::path> removeAbandonedTemporaries(const std::filesystem::path& folder,
                                                              std::string_view programPrefix);

}  // namespace platform
