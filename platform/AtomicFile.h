#pragma once
// Writing a whole file so that readers see either the old content or the new, never a part:
// the bytes go to a temporary file beside the target, are flushed, then renamed into place.

#include <filesystem>
#include <string_view>

namespace platform {

// Throws std::runtime_error (with the path and the system's reason) when it cannot write.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// A temporary path beside target, unique within this process.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

}  // namespace platform
